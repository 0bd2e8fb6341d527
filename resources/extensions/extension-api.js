// The extension API of one extension's world: a document on its own address, one of its workers,
// or its content scripts in a page. `call` is the world's only way to the browser, bound to the
// frame by the browser's part of the web process (a worker's by its host page); it takes the
// call's JSON and settles through its two functions. The browser checks every call.
(function (global, call, contentScript, key) {
  'use strict';
  if (global.chrome && global.chrome.runtime && global.chrome.runtime.id === key) return;

  const request = (api, args) =>
    new Promise((resolve, reject) => {
      call(
        JSON.stringify({api, args}),
        (text) => resolve(text === undefined || text === '' ? undefined : JSON.parse(text)),
        (message) => reject(new Error(String(message))),
      );
    });

  // A promise, or the callback's way when one is given: its result, with `lastError` set while
  // the callback runs.
  const finishing = (promise, callback) => {
    if (typeof callback !== 'function') return promise;
    promise.then(
      (value) => callback(value),
      (error) => {
        runtime.lastError = {message: error.message};
        try {
          callback();
        } finally {
          runtime.lastError = undefined;
        }
      },
    );
    return undefined;
  };

  const event = () => {
    const listeners = [];
    return {
      listeners,
      addListener(listener) {
        if (typeof listener === 'function' && !listeners.includes(listener)) listeners.push(listener);
      },
      removeListener(listener) {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      },
      hasListener(listener) {
        return listeners.includes(listener);
      },
      hasListeners() {
        return listeners.length > 0;
      },
    };
  };

  const onMessage = event();
  const onInstalled = event();

  // Delivers a message to this world's listeners: the first answer (through `sendResponse` or a
  // returned promise) is the reply.
  const deliver = (message, sender) =>
    new Promise((resolve) => {
      let answered = false;
      let waiting = false;
      const answer = (value) => {
        if (answered) return;
        answered = true;
        resolve(value === undefined ? null : value);
      };
      for (const listener of onMessage.listeners.slice()) {
        let result;
        try {
          result = listener(message, sender, answer);
        } catch (error) {
          console.error(error);
          continue;
        }
        if (result === true) waiting = true;
        else if (result && typeof result.then === 'function') {
          waiting = true;
          result.then(answer, () => answer(null));
        }
      }
      if (!waiting) answer(null);
    });

  const messageOf = (args) => {
    const list = Array.from(args);
    const callback = typeof list[list.length - 1] === 'function' ? list.pop() : undefined;
    // (extensionId, message, options) or (message, options) or (message).
    const message = list.length >= 2 && (typeof list[0] === 'string' || list[0] == null) && list.length <= 3
      ? list[1] : list[0];
    return {message, callback};
  };

  const runtime = {
    id: key,
    lastError: undefined,
    getURL(path) {
      return 'webkit-extension://' + key + '/' + String(path).replace(/^\/+/, '');
    },
    sendMessage(...args) {
      const {message, callback} = messageOf(args);
      return finishing(request('runtime.sendMessage', [message === undefined ? null : message]), callback);
    },
    sendNativeMessage(host, message, callback) {
      return finishing(request('runtime.sendNativeMessage', [String(host), message === undefined ? null : message]),
        callback);
    },
    getPlatformInfo(callback) {
      return finishing(request('runtime.getPlatformInfo', []), callback);
    },
    onMessage,
    onInstalled,
  };

  const api = {runtime};
  // The browser's events this world hears, by name.
  const events = {};
  if (!contentScript) {
    // Each call takes one details object; enable and disable take a tab's id as well.
    const actionCall = (name) => (details, callback) => {
      if (typeof details === 'function') {
        callback = details;
        details = undefined;
      }
      const given = details === undefined || details === null ? {} : details;
      return finishing(request('action.' + name, [given]), callback);
    };
    const tabCall = (name) => (tabId, callback) => {
      if (typeof tabId === 'function') {
        callback = tabId;
        tabId = undefined;
      }
      return finishing(request('action.' + name, [tabId === undefined ? {} : {tabId}]), callback);
    };
    const action = {onClicked: event()};
    for (const name of ['setTitle', 'getTitle', 'setBadgeText', 'getBadgeText', 'setBadgeBackgroundColor',
      'getBadgeBackgroundColor', 'setPopup', 'getPopup', 'setIcon'])
      action[name] = actionCall(name);
    for (const name of ['enable', 'disable', 'isEnabled']) action[name] = tabCall(name);
    api.action = action;

    // Splits a call's arguments into the given ones and the callback at the end, if any.
    const split = (args) => {
      const list = Array.from(args);
      const callback = typeof list[list.length - 1] === 'function' ? list.pop() : undefined;
      return {list, callback};
    };
    const given = (value, fallback) => (value === undefined ? fallback : value);
    const nothing = (promise) => promise.then(() => undefined);
    const tabs = {
      TAB_ID_NONE: -1,
      query(...args) {
        const {list, callback} = split(args);
        return finishing(request('tabs.query', [given(list[0], {})]), callback);
      },
      get(...args) {
        const {list, callback} = split(args);
        return finishing(request('tabs.get', [given(list[0], null)]), callback);
      },
      create(...args) {
        const {list, callback} = split(args);
        return finishing(request('tabs.create', [given(list[0], {})]), callback);
      },
      // (tabId, properties) or (properties) for the current tab.
      update(...args) {
        const {list, callback} = split(args);
        const [tabId, properties] = list.length >= 2 ? list : [null, list[0]];
        return finishing(request('tabs.update', [given(tabId, null), given(properties, {})]), callback);
      },
      remove(...args) {
        const {list, callback} = split(args);
        return finishing(nothing(request('tabs.remove', [given(list[0], null)])), callback);
      },
      duplicate(...args) {
        const {list, callback} = split(args);
        return finishing(request('tabs.duplicate', [given(list[0], null)]), callback);
      },
      // (tabId, message, options): the reply of the tab's content scripts.
      sendMessage(...args) {
        const {list, callback} = split(args);
        return finishing(request('tabs.sendMessage',
          [given(list[0], null), given(list[1], null), given(list[2], null)]), callback);
      },
      onCreated: event(),
      onUpdated: event(),
      onRemoved: event(),
      onActivated: event(),
      onMoved: event(),
    };
    const windows = {
      WINDOW_ID_NONE: -1,
      WINDOW_ID_CURRENT: -2,
      getAll(...args) {
        const {list, callback} = split(args);
        return finishing(request('windows.getAll', [given(list[0], {})]), callback);
      },
      get(...args) {
        const {list, callback} = split(args);
        return finishing(request('windows.get', [given(list[0], null), given(list[1], {})]), callback);
      },
      getCurrent(...args) {
        const {list, callback} = split(args);
        return finishing(request('windows.getCurrent', [given(list[0], {})]), callback);
      },
      getLastFocused(...args) {
        const {list, callback} = split(args);
        return finishing(request('windows.getLastFocused', [given(list[0], {})]), callback);
      },
      create(...args) {
        const {list, callback} = split(args);
        return finishing(request('windows.create', [given(list[0], {})]), callback);
      },
      update(...args) {
        const {list, callback} = split(args);
        return finishing(request('windows.update', [given(list[0], null), given(list[1], {})]), callback);
      },
      remove(...args) {
        const {list, callback} = split(args);
        return finishing(nothing(request('windows.remove', [given(list[0], null)])), callback);
      },
      onCreated: event(),
      onRemoved: event(),
      onFocusChanged: event(),
    };
    // A function goes to the page as its source; it runs there with the given arguments.
    const injection = (details) => {
      const copy = Object.assign({}, details);
      const code = copy.func || copy.function;
      delete copy.function;
      if (typeof code === 'function') copy.func = code.toString();
      return copy;
    };
    const scripting = {
      executeScript(details, callback) {
        return finishing(request('scripting.executeScript', [injection(details)]), callback);
      },
      insertCSS(details, callback) {
        return finishing(nothing(request('scripting.insertCSS', [injection(details)])), callback);
      },
    };
    const permissionCall = (name) => (...args) => {
      const {list, callback} = split(args);
      return finishing(request('permissions.' + name, [given(list[0], {})]), callback);
    };
    const permissions = {
      getAll(callback) {
        return finishing(request('permissions.getAll', []), callback);
      },
      contains: permissionCall('contains'),
      request: permissionCall('request'),
      remove: permissionCall('remove'),
      onAdded: event(),
      onRemoved: event(),
    };
    events['permissions.onAdded'] = permissions.onAdded;
    events['permissions.onRemoved'] = permissions.onRemoved;
    api.permissions = permissions;
    for (const [area, names] of [[tabs, ['onCreated', 'onUpdated', 'onRemoved', 'onActivated', 'onMoved']],
      [windows, ['onCreated', 'onRemoved', 'onFocusChanged']]])
      for (const name of names) events[(area === tabs ? 'tabs.' : 'windows.') + name] = area[name];
    api.tabs = tabs;
    api.windows = windows;
    api.scripting = scripting;
    api.browserAction = action;
    events['action.onClicked'] = action.onClicked;

    // Ports to the browser's own native hosts (only its user-script host takes one). The browser
    // answers on `runtime.nativePort` with the port's id, an operation and a message.
    const nativePorts = new Map();
    events['runtime.nativePort'] = {
      listeners: [(portID, operation, message) => {
        const open = nativePorts.get(portID);
        if (!open) return;
        if (operation === 'message') open.port.onMessage.listeners.slice().forEach((listener) => listener(message, open.port));
        else open.close(operation === 'error' ? String(message) : undefined);
      }],
    };
    runtime.connectNative = (application) => {
      const host = String(application);
      const portID = Array.from(crypto.getRandomValues(new Uint8Array(16)),
        (byte) => byte.toString(16).padStart(2, '0')).join('');
      let closed = false;
      const close = (failure) => {
        if (closed) return;
        closed = true;
        nativePorts.delete(portID);
        if (failure !== undefined) runtime.lastError = {message: failure};
        try {
          for (const listener of port.onDisconnect.listeners.slice()) listener(port);
        } finally {
          runtime.lastError = undefined;
        }
      };
      const port = {
        name: host,
        onMessage: event(),
        onDisconnect: event(),
        postMessage(message) {
          if (closed) throw new Error('Attempting to use a disconnected port object');
          request('runtime.nativePortMessage', [host, portID, message === undefined ? null : message])
            .catch((error) => close(error.message));
        },
        disconnect() {
          if (closed) return;
          closed = true;
          nativePorts.delete(portID);
          request('runtime.nativePortDisconnect', [host, portID]).catch(() => {});
        },
      };
      nativePorts.set(portID, {port, close});
      request('runtime.connectNative', [host, portID]).catch((error) => close(error.message));
      return port;
    };
  }
  // The storage areas, in content scripts too. A change reaches `storage.onChanged` with the
  // area's name and the area's own `onChanged`.
  const storage = {onChanged: event()};
  const quotas = {
    local: {QUOTA_BYTES: 10485760},
    sync: {QUOTA_BYTES: 102400, QUOTA_BYTES_PER_ITEM: 8192, MAX_ITEMS: 512,
      MAX_WRITE_OPERATIONS_PER_HOUR: 1800, MAX_WRITE_OPERATIONS_PER_MINUTE: 120},
    session: {QUOTA_BYTES: 10485760},
  };
  for (const area of ['local', 'sync', 'session']) {
    const target = Object.assign({onChanged: event()}, quotas[area]);
    for (const name of ['get', 'getKeys', 'getBytesInUse', 'set', 'remove', 'clear']) {
      const answers = name.startsWith('get');
      target[name] = (...args) => {
        const callback = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
        const argument = args.length && args[0] !== undefined ? args[0] : null;
        const done = request('storage.' + area + '.' + name, [argument]);
        return finishing(answers ? done : done.then(() => undefined), callback);
      };
    }
    if (area === 'session')
      target.setAccessLevel = (details, callback) =>
        finishing(request('storage.session.setAccessLevel', [details === undefined ? null : details])
          .then(() => undefined), callback);
    storage[area] = target;
  }
  api.storage = storage;
  events['storage.changed'] = {
    listeners: [(changes, area) => {
      for (const target of [storage.onChanged, storage[area] && storage[area].onChanged]) {
        if (!target) continue;
        for (const listener of target.listeners.slice()) {
          try {
            if (target === storage.onChanged) listener(changes, area);
            else listener(changes);
          } catch (error) {
            console.error(error);
          }
        }
      }
    }],
  };
  // Hands an event to this world's listeners.
  const dispatch = (name, args) => {
    const target = events[name];
    if (!target) return;
    for (const listener of target.listeners.slice()) {
      try {
        listener(...args);
      } catch (error) {
        console.error(error);
      }
    }
  };
  api.i18n = {
    getUILanguage() {
      return (global.navigator && global.navigator.language) || 'en';
    },
  };

  Object.defineProperty(global, 'chrome', {value: api, configurable: true, enumerable: false, writable: true});
  Object.defineProperty(global, 'browser', {value: api, configurable: true, enumerable: false, writable: true});
  // How the browser reaches this world's listeners, and how a worker's host page relays.
  const transport = {
    call: (body) =>
      new Promise((resolve, reject) => call(body, (text) => resolve(text), (message) => reject(new Error(message)))),
    deliver,
    dispatch,
  };
  Object.defineProperty(global, '__mirlTransport', {value: transport, configurable: false, enumerable: false});
  Object.defineProperty(global, '__mirlDispatch', {
    value: (name, args) => transport.dispatch(name, args),
    configurable: false,
    enumerable: false,
  });
  Object.defineProperty(global, '__mirlDeliver', {
    value: (message, sender) => transport.deliver(message, sender),
    configurable: false,
    enumerable: false,
  });
})
