// Brings back Web Audio that the system stopped (or whose clock stalled) on the user's next key
// or pointer press; audio the page suspended itself stays suspended.
(() => {
  const key = Symbol.for('mirl.audioRecovery');
  if (globalThis[key] || typeof WeakRef !== 'function') return;
  globalThis[key] = true;
  const states = new WeakMap();
  const tracked = new Set();
  const prototypes = new WeakSet();
  const track = (context) => {
    if (states.has(context)) return;
    const proto = Object.getPrototypeOf(context);
    states.set(context, {
      methods: {suspend: proto.__mirlSuspend, resume: proto.__mirlResume},
      played: context.state === 'running', paused: false, checking: false, retryAfter: 0,
      lastInteraction: -Infinity,
    });
    tracked.add(new WeakRef(context));
    context.addEventListener('statechange', () => {
      const state = states.get(context);
      if (context.state === 'running') state.played = true;
      if (context.state === 'closed') {
        for (const ref of tracked) if (ref.deref() === context) tracked.delete(ref);
      }
    });
  };
  const wrapPrototype = (proto) => {
    if (prototypes.has(proto)) return;
    prototypes.add(proto);
    for (const [name, paused] of [['suspend', true], ['resume', false]]) {
      const descriptor = Object.getOwnPropertyDescriptor(proto, name);
      if (!descriptor || typeof descriptor.value !== 'function') continue;
      const builtIn = descriptor.value;
      Object.defineProperty(proto, `__mirl${name[0].toUpperCase()}${name.slice(1)}`, {value: builtIn});
      Object.defineProperty(proto, name, {...descriptor, value: new Proxy(builtIn, {
        apply(target, thisArg, args) {
          const state = states.get(thisArg);
          if (state) state.paused = paused;
          return Reflect.apply(target, thisArg, args);
        },
      })});
    }
  };
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Original = globalThis[name];
    if (typeof Original !== 'function' || Original.__mirlTracked) continue;
    wrapPrototype(Original.prototype);
    const Tracked = new Proxy(Original, {
      construct(target, args, newTarget) {
        const context = Reflect.construct(target, args, newTarget === Tracked ? target : newTarget);
        track(context);
        return context;
      },
      get(target, property, receiver) {
        return property === '__mirlTracked' ? true : Reflect.get(target, property, receiver);
      },
    });
    const constructorDescriptor = Object.getOwnPropertyDescriptor(Original.prototype, 'constructor');
    if (constructorDescriptor?.configurable)
      Object.defineProperty(Original.prototype, 'constructor', {...constructorDescriptor, value: Tracked});
    globalThis[name] = Tracked;
  }
  const active = () => !document.hidden && document.hasFocus();
  const interact = (event) => {
    if (!event.isTrusted || event.repeat || !active()) return;
    const now = performance.now();
    for (const ref of Array.from(tracked)) {
      const context = ref.deref();
      if (!context || context.state === 'closed') {
        tracked.delete(ref);
        continue;
      }
      const state = states.get(context);
      const idle = now - state.lastInteraction >= 1000;
      state.lastInteraction = now;
      if (!state.played || state.paused || now < state.retryAfter) continue;
      if (context.state === 'interrupted' || context.state === 'suspended') {
        state.retryAfter = now + 1000;
        state.methods.resume.call(context).catch(() => {});
      } else if (context.state === 'running' && idle && !state.checking) {
        const time = context.currentTime;
        state.checking = true;
        setTimeout(() => {
          state.checking = false;
          const later = performance.now();
          if (!active() || state.paused || context.state !== 'running' || context.currentTime > time ||
              later < state.retryAfter)
            return;
          state.retryAfter = later + 1000;
          state.methods.suspend.call(context).then(() => {
            if (!state.paused && active() && context.state !== 'closed') return state.methods.resume.call(context);
          }).catch(() => {});
        }, 200);
      }
    }
  };
  document.addEventListener('pointerdown', interact, {capture: true, passive: true});
  document.addEventListener('keydown', interact, {capture: true, passive: true});
})();
