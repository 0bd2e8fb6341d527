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
    api.browserAction = action;
    events['action.onClicked'] = action.onClicked;
  }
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
