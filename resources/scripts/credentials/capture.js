// After the library: reports submitted logins and focused login fields to the browser, follows
// the offered field while its suggestions show, and gives the browser its hooks. Runs once per
// page world, in the top document of https pages only.
if (!globalThis.__mirlPasswordCapture) {
  globalThis.__mirlPasswordCapture = true;
  const post = (body) => globalThis.mirl?.postMessage('mirlPassword', body);
  const secure = () => location.protocol === 'https:';
  let offered = null;  // {field, scope, stage}
  let tracked = null;  // {id, presented, selected, expiry, resize, lastPosition}
  let frame = 0;
  let settleUntil = 0;
  let mutationTimer = 0;
  let consumedEnter = false;

  function stageOf(login) {
    if (!login.password) return 'username';
    return login.user ? 'login' : 'password';
  }

  function deactivate(id) {
    if (!tracked || (id !== undefined && tracked.id !== id)) return;
    clearTimeout(tracked.expiry);
    if (tracked.resize) tracked.resize.disconnect();
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    settleUntil = 0;
    tracked = null;
  }

  function dismiss() {
    if (!tracked) return;
    const id = tracked.id;
    deactivate();
    post({action: 'dismiss-fill', targetID: id});
  }

  function position() {
    if (!tracked) return;
    const target = mirlForms.bound(tracked.id);
    const focus = mirlForms.active();
    if (!target || !focus || (focus !== target.user && focus !== target.password)) return dismiss();
    const body = {action: 'position-fill', targetID: tracked.id, anchor: mirlForms.anchor(tracked.id, target),
                  query: mirlForms.query(tracked.id)};
    const text = JSON.stringify(body);
    if (text === tracked.lastPosition) return;
    tracked.lastPosition = text;
    post(body);
  }

  function schedule(settling) {
    if (settling) settleUntil = Math.max(settleUntil, performance.now() + 240);
    if (frame || !tracked) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      position();
      if (tracked && performance.now() < settleUntil) schedule(false);
    });
  }

  function offer(userInitiated = false) {
    if (!secure() || !mirlForms.focused(true)) return schedule(false);
    const login = mirlForms.fields();
    const field = mirlForms.active();
    if (!login || !field) return;
    const stage = stageOf(login);
    if (!userInitiated && offered && offered.field === field && offered.scope === login.scope &&
        offered.stage === stage)
      return schedule(false);
    const id = mirlForms.bind();
    if (!id) return;
    const anchor = mirlForms.anchor(id);
    if (!anchor) return;
    deactivate();
    offered = {field, scope: login.scope, stage};
    post({action: 'offer-fill', passwordOnly: !login.user, stage, userInitiated, targetID: id, anchor,
          fieldKind: field === login.password ? 'password' : 'username', query: mirlForms.query(id)});
  }

  function capture(element) {
    if (!secure() || !element) return;
    const login = mirlForms.attempt(element);
    if (login) return post(login);
    const name = mirlForms.usernameStep(element);
    if (name) post({action: 'remember-username', username: name});
  }

  document.addEventListener('submit', (event) => {
    if (event.isTrusted) capture(event.target);
  }, true);
  document.addEventListener('keydown', (event) => {
    if (!event.isTrusted || event.isComposing) return;
    if (tracked && tracked.presented &&
        (['ArrowDown', 'ArrowUp', 'Escape'].includes(event.key) || (event.key === 'Enter' && tracked.selected))) {
      event.preventDefault();
      event.stopImmediatePropagation();
      const id = tracked.id;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') tracked.selected = true;
      if (event.key === 'Escape' || event.key === 'Enter') deactivate();
      consumedEnter = event.key === 'Enter';
      post({action: 'key-fill', targetID: id, key: event.key});
      return;
    }
    if (event.key === 'Enter') {
      if (consumedEnter) {
        consumedEnter = false;
        return;
      }
      capture(event.composedPath()[0]);
    } else if (event.key === 'Tab') {
      requestAnimationFrame(() => offer(true));
    }
  }, true);
  document.addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    const origin = event.composedPath()[0];
    const focus = mirlForms.active();
    if (focus && (origin === focus || (origin instanceof Element && origin.closest('label')?.control === focus)))
      offer(true);
    const button = origin instanceof Element ? origin.closest('button,input[type="submit"],[role="button"]') : null;
    if (!button || button.disabled) return;
    const submits = (button instanceof HTMLButtonElement && button.type === 'submit') ||
                    (button instanceof HTMLInputElement && button.type === 'submit');
    if (submits || mirlForms.loginAction(mirlForms.buttonText(button))) capture(button);
  }, true);
  document.addEventListener('focusin', (event) => {
    if (!event.isTrusted) return;
    for (const root of mirlForms.shadowRoots()) observer.observe(root, observed);
    offer(false);
  }, true);
  document.addEventListener('focusout', () => schedule(false), true);
  document.addEventListener('input', () => {
    if (tracked) tracked.selected = false;
    schedule(false);
  }, true);
  document.addEventListener('scroll', () => schedule(false), true);
  window.addEventListener('resize', () => schedule(true));
  window.visualViewport?.addEventListener('scroll', () => schedule(false));
  window.visualViewport?.addEventListener('resize', () => schedule(true));
  for (const type of ['transitionend', 'transitioncancel', 'animationend', 'animationcancel'])
    document.addEventListener(type, () => schedule(false), true);
  document.addEventListener('pointerdown', (event) => {
    if (!event.isTrusted || !tracked) return;
    const origin = event.composedPath()[0];
    const focus = mirlForms.active();
    if (origin === focus || (origin instanceof Element && origin.closest('label')?.control === focus)) return;
    dismiss();
  }, true);

  const observed = {childList: true, subtree: true, attributes: true,
                    attributeFilter: ['type', 'name', 'id', 'form', 'role', 'autocomplete', 'aria-label', 'placeholder',
                                      'disabled', 'readonly', 'hidden', 'style', 'class', 'action', 'formaction']};
  const observer = new MutationObserver((records) => {
    for (const record of records)
      for (const node of record.addedNodes) if (node instanceof Element) mirlForms.discover(node);
    if (offered && !offered.field.isConnected) {
      offered = null;
      dismiss();
    }
    mirlForms.prune();
    schedule(true);
    const focus = mirlForms.active();
    if (!mutationTimer && focus instanceof HTMLInputElement)
      mutationTimer = setTimeout(() => {
        mutationTimer = 0;
        offer(false);
      }, 100);
  });
  observer.observe(document.documentElement, observed);
  mirlForms.discover(document);

  globalThis.__mirlPasswordSuggestions = Object.freeze({
    activate(id) {
      const target = mirlForms.bound(id);
      if (!target) return;
      deactivate();
      const age = Date.now() - target.created;
      tracked = {id, presented: false, selected: false, lastPosition: null,
                 expiry: setTimeout(dismiss, Math.max(0, 120000 - age)), resize: null};
      if (typeof ResizeObserver === 'function') {
        tracked.resize = new ResizeObserver(() => schedule(true));
        for (let node = mirlForms.active(); node; node = node.parentElement) tracked.resize.observe(node);
      }
      position();
    },
    deactivate(id) { deactivate(id); },
    visibility(id, visible) {
      if (!tracked || tracked.id !== id) return;
      tracked.presented = Boolean(visible);
      if (!visible) tracked.selected = false;
    },
    selection(id, selected) {
      if (tracked && tracked.id === id) tracked.selected = Boolean(selected);
    },
  });
  offer(false);
}
