// The messaging runtime of one world of an extension's user scripts: `chrome.runtime.sendMessage`
// and `connect` reach the extension's background through the browser, which checks every message
// against the frame the web process reports.
(() => {
  'use strict';
  if (globalThis.__mirlUserScriptRuntime) return;
  const config = __MIRL_CONFIG__;
  const call = globalThis.__mirlUserScriptCall;
  if (typeof call !== 'function') return;

  const randomID = () => Array.from(crypto.getRandomValues(new Uint8Array(16)),
    (byte) => byte.toString(16).padStart(2, '0')).join('');
  const documentID = randomID();
  const request = (operation, args) =>
    new Promise((resolve, reject) => {
      const body = Object.assign({operation, documentID}, args || {});
      call(JSON.stringify({api: 'userScripts.pageMessage', args: [body]}),
        (text) => resolve(text === undefined || text === '' ? null : JSON.parse(text)),
        (message) => reject(new Error(String(message))));
    });

  const event = () => {
    const listeners = new Set();
    return {
      listeners,
      addListener: (listener) => listeners.add(listener),
      removeListener: (listener) => listeners.delete(listener),
      hasListener: (listener) => listeners.has(listener),
      hasListeners: () => listeners.size > 0,
      dispatch: (...args) => {
        for (const listener of Array.from(listeners)) {
          try {
            listener(...args);
          } catch (error) {
            console.error(error);
          }
        }
      },
    };
  };

  const ports = new Map();
  const runtime = {
    id: config.id,
    lastError: undefined,
    onMessage: event(),
    getURL: (path) => new URL(String(path), config.baseURL).href,
    getPlatformInfo(callback) {
      const info = {os: 'linux', arch: config.arch};
      if (typeof callback === 'function') {
        callback(info);
        return undefined;
      }
      return Promise.resolve(info);
    },
    sendMessage(...args) {
      const callback = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
      const external = args.length > 2 || (args.length === 2 && typeof args[0] === 'string' &&
        (!args[1] || typeof args[1] !== 'object' || Object.keys(args[1]).some((key) => key !== 'includeTlsChannelId')));
      if (external) throw new Error('External userscript messaging is unsupported.');
      const sent = request('sendMessage', {message: args[0] === undefined ? null : args[0]});
      if (!callback) return sent;
      sent.then((value) => callback(value), (error) => {
        runtime.lastError = {message: error.message};
        try {
          callback();
        } finally {
          runtime.lastError = undefined;
        }
      });
      return undefined;
    },
    connect(info) {
      if (info === undefined || info === null) info = {};
      if (typeof info !== 'object') throw new Error('External userscript connections are unsupported.');
      const portID = randomID();
      let closed = false;
      const close = (failure) => {
        if (closed) return;
        closed = true;
        ports.delete(portID);
        if (failure !== undefined) runtime.lastError = {message: failure};
        try {
          port.onDisconnect.dispatch(port);
        } finally {
          if (failure !== undefined) runtime.lastError = undefined;
        }
      };
      const port = {
        name: typeof info.name === 'string' ? info.name : '',
        onMessage: event(),
        onDisconnect: event(),
        postMessage(message) {
          if (closed) throw new Error('Disconnected port');
          ready.then(() => request('postMessage', {portID, message}))
            .catch((error) => close(error.message));
        },
        disconnect() {
          if (closed) return;
          ready.then(() => request('disconnect', {portID})).catch(() => {});
          close();
        },
      };
      ports.set(portID, {port, close});
      const ready = request('connect', {portID, name: port.name});
      ready.catch((error) => close(error.message));
      return port;
    },
  };

  const api = {runtime, extension: {inIncognitoContext: false}};
  globalThis.chrome = api;
  globalThis.browser = api;
  Object.defineProperty(globalThis, '__mirlUserScriptRuntime', {
    value: {
      receive(operation, portID, message) {
        const open = ports.get(portID);
        if (!open) return;
        if (operation === 'portMessage') open.port.onMessage.dispatch(message, open.port);
        else open.close();
      },
    },
    configurable: false,
    enumerable: false,
  });
  addEventListener('pagehide', () => {
    for (const {port} of Array.from(ports.values())) port.disconnect();
    request('closeDocument', {}).catch(() => {});
  }, {once: true});
})();
