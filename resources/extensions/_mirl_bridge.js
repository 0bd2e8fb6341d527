// The compatibility bridge, loaded first in every context of an extension: it fills in the Chrome
// APIs that the engine's extension runtime lacks by asking mirl's own native host. An API the
// runtime provides is never replaced.
(() => {
  'use strict';
  const api = globalThis.chrome || globalThis.browser;
  // Content scripts and contexts without native messaging have nothing to forward to.
  if (!api || !api.runtime || typeof api.runtime.sendNativeMessage !== 'function') return;
  const host = 'app.quorvel.mirl.compatibility';
  const manifest = (() => {
    try {
      return (api.runtime.getManifest && api.runtime.getManifest()) || {};
    } catch (error) {
      return {};
    }
  })();
  // Without the manifest the browser's host decides alone: it refuses what was not granted.
  const knowsManifest = typeof api.runtime.getManifest === 'function';
  const permissions = Array.isArray(manifest.permissions) ? manifest.permissions : [];
  const hasDocument = typeof document !== 'undefined';
  const extensionPage = hasDocument && /^(?:webkit|moz|chrome|safari)-extension:$/.test(location.protocol);

  const lastErrorMessage = () => {
    const error = api.runtime.lastError;
    return error ? String(error.message || error) : undefined;
  };
  // Sends one operation; with a callback it gets the answer's value (undefined on a failure),
  // else a promise of it.
  const call = (operation, args, callback) => {
    const message = {operation, args: args || {}};
    if (typeof callback === 'function') {
      api.runtime.sendNativeMessage(host, message, (answer) => {
        const failed = lastErrorMessage() !== undefined;
        callback(failed || !answer ? undefined : answer.value);
      });
      return undefined;
    }
    return new Promise((resolve, reject) => {
      api.runtime.sendNativeMessage(host, message, (answer) => {
        const failure = lastErrorMessage();
        if (failure !== undefined) reject(new Error(failure));
        else resolve(answer ? answer.value : undefined);
      });
    });
  };
  const lastCallback = (args) => (typeof args[args.length - 1] === 'function' ? args[args.length - 1] : undefined);

  // A service worker's uncaught errors reach the extension's diagnostics.
  if (!hasDocument && typeof globalThis.addEventListener === 'function') {
    const report = (value) => {
      let message;
      try {
        message = String((value && value.message) || value || 'Unknown background error').slice(0, 512);
      } catch (error) {
        message = 'Unknown background error';
      }
      try {
        api.runtime.sendNativeMessage(host, {operation: 'runtime.reportError', args: {message}}, () => {
          void api.runtime.lastError;
        });
      } catch (error) {
        // Nothing to tell: the report is best effort.
      }
    };
    globalThis.addEventListener('error', (event) => report(event.error || event.message));
    globalThis.addEventListener('unhandledrejection', (event) => report(event.reason));
  }

  if (!api.offscreen && (!knowsManifest || permissions.includes('offscreen')) && (!hasDocument || extensionPage)) {
    api.offscreen = {
      Reason: {BLOBS: 'BLOBS', DOM_PARSER: 'DOM_PARSER'},
      hasDocument: (callback) => call('offscreen.hasDocument', {}, callback),
      createDocument: (properties, callback) => {
        const args = Object.assign({}, properties);
        if (args.url !== undefined) args.url = api.runtime.getURL(String(args.url));
        return call('offscreen.createDocument', args, callback);
      },
      closeDocument: (callback) => call('offscreen.closeDocument', {}, callback),
    };
  }

  const darkScheme = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
  if (!api.theme) {
    const listeners = new Set();
    api.theme = {
      getCurrent: (...args) => call('theme.getCurrent', {}, typeof args[0] === 'function' ? args[0] : args[1]),
      update: (...args) => {
        const windowId = typeof args[0] === 'number' ? args.shift() : undefined;
        const theme = args.shift();
        const sent = windowId === undefined ? {theme} : {theme, windowId};
        return call('theme.update', sent, args[0]);
      },
      reset: (...args) => {
        const windowId = typeof args[0] === 'number' ? args[0] : undefined;
        return call('theme.reset', windowId === undefined ? {} : {windowId}, lastCallback(args));
      },
      onUpdated: {
        addListener: (listener) => listeners.add(listener),
        removeListener: (listener) => listeners.delete(listener),
        hasListener: (listener) => listeners.has(listener),
      },
    };
    if (darkScheme && typeof darkScheme.addEventListener === 'function')
      darkScheme.addEventListener('change', () => {
        call('theme.getCurrent', {}).then((theme) => {
          for (const listener of Array.from(listeners)) {
            try {
              listener({theme});
            } catch (error) {
              // A listener's failure is its own.
            }
          }
        }, () => {});
      });
  }

  // Extension pages follow the browser's light or dark appearance.
  if (extensionPage) {
    const paint = () => {
      const root = document.documentElement;
      if (!root) return;
      const dark = !!(darkScheme && darkScheme.matches);
      if (!root.style.colorScheme) root.style.colorScheme = 'light dark';
      root.style.setProperty('--mirl-system-color-scheme', dark ? 'dark' : 'light');
      root.style.setProperty('--mirl-system-background', dark ? '#282828' : '#ececec');
      root.style.setProperty('--mirl-system-text', dark ? '#ffffff' : '#000000');
    };
    paint();
    document.addEventListener('DOMContentLoaded', paint, {once: true});
    if (darkScheme && typeof darkScheme.addEventListener === 'function') darkScheme.addEventListener('change', paint);
  }

  if (!api.runtime.getBrowserInfo) api.runtime.getBrowserInfo = (callback) => call('runtime.getBrowserInfo', {}, callback);
  if (!api.runtime.getPlatformInfo)
    api.runtime.getPlatformInfo = (callback) => call('runtime.getPlatformInfo', {}, callback);

  if (!api.fontSettings)
    api.fontSettings = {
      getFontList: (callback) => call('fontSettings.getFontList', {}, callback),
      getFont: (details, callback) => call('unsupported.fontSettings.getFont', details, callback),
      setFont: (details, callback) => call('unsupported.fontSettings.setFont', details, callback),
      clearFont: (details, callback) => call('unsupported.fontSettings.clearFont', details, callback),
    };

  for (const [namespace, methods] of [['debugger', ['attach', 'detach', 'sendCommand']], ['tts', ['speak', 'stop']],
    ['tabCapture', ['capture', 'getMediaStreamId']]]) {
    if (api[namespace]) continue;
    const made = {};
    for (const method of methods)
      made[method] = (...args) => call('unsupported.' + namespace + '.' + method, {}, lastCallback(args));
    api[namespace] = made;
  }
})();

// The userScripts API of a user-script manager: its registrations live in the browser, and its
// user scripts' messages reach it over one port to the browser's user-script host.
(() => {
  'use strict';
  const api = globalThis.chrome || globalThis.browser;
  if (!api || !api.runtime || typeof api.runtime.sendNativeMessage !== 'function' || api.userScripts) return;
  let manifest = {};
  try {
    manifest = (api.runtime.getManifest && api.runtime.getManifest()) || {};
  } catch (error) {
    manifest = {};
  }
  // Without the manifest, the line the browser puts first in a user-script manager's copy of
  // this file tells.
  const permitted = typeof api.runtime.getManifest === 'function'
    ? Array.isArray(manifest.permissions) && manifest.permissions.includes('userScripts')
    : typeof globalThis.__mirlExtensionRestored === 'boolean';
  if (!permitted) return;
  const host = 'app.quorvel.mirl.compatibility';
  const call = (method, args) =>
    new Promise((resolve, reject) => {
      api.runtime.sendNativeMessage(host, {operation: 'userScripts.' + method, args: args || {}}, (answer) => {
        const error = api.runtime.lastError;
        if (error) reject(new Error(String(error.message || error)));
        else resolve(answer ? answer.value : undefined);
      });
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
        for (const listener of Array.from(listeners)) listener(...args);
      },
    };
  };
  api.userScripts = {
    register: (scripts) => call('register', {scripts}),
    update: (scripts) => call('update', {scripts}),
    unregister: (filter = {}) => call('unregister', filter),
    getScripts: (filter = {}) => call('getScripts', filter),
    configureWorld: (properties) => call('configureWorld', properties),
    getWorldConfigurations: () => call('getWorldConfigurations', {}),
    resetWorldConfiguration: (worldId) => call('resetWorldConfiguration', worldId === undefined ? {} : {worldId}),
  };
  const onUserScriptMessage = event();
  const onUserScriptConnect = event();
  api.runtime.onUserScriptMessage = onUserScriptMessage;
  api.runtime.onUserScriptConnect = onUserScriptConnect;
  if (typeof api.runtime.connectNative !== 'function') return;

  const scriptPorts = new Map();
  let port;
  try {
    port = api.runtime.connectNative('app.quorvel.mirl.userscripts');
  } catch (error) {
    return;
  }
  const answer = (requestID, value, error) => {
    const reply = {requestID, value: value === undefined ? null : value};
    if (error !== undefined) reply.error = String(error);
    try {
      port.postMessage(reply);
    } catch (failure) {
      // The port went meanwhile: nobody waits for the answer any more.
    }
  };
  port.onDisconnect.addListener(() => {
    void api.runtime.lastError;
    const open = Array.from(scriptPorts.values());
    scriptPorts.clear();
    for (const scriptPort of open) scriptPort.onDisconnect.dispatch(scriptPort);
  });
  port.onMessage.addListener((message) => {
    if (!message || typeof message !== 'object') return;
    const {operation, requestID, portID} = message;
    if (operation === 'sendMessage') {
      let answered = false;
      const respond = (value) => {
        if (answered) return;
        answered = true;
        answer(requestID, value);
      };
      const fail = (error) => {
        if (answered) return;
        answered = true;
        answer(requestID, null, (error && error.message) || String(error));
      };
      let open = false;
      for (const listener of Array.from(onUserScriptMessage.listeners)) {
        try {
          const result = listener(message.message, message.sender, respond);
          if (result === true) open = true;
          else if (result && typeof result.then === 'function') {
            open = true;
            result.then(respond, fail);
          }
        } catch (error) {
          fail(error);
        }
      }
      if (!open) respond(null);
    } else if (operation === 'connect') {
      const scriptPort = {
        name: typeof message.name === 'string' ? message.name : '',
        sender: message.sender,
        onMessage: event(),
        onDisconnect: event(),
        postMessage: (value) => port.postMessage({operation: 'portMessage', portID, message: value}),
        disconnect: () => {
          if (!scriptPorts.delete(portID)) return;
          port.postMessage({operation: 'portDisconnect', portID});
          scriptPort.onDisconnect.dispatch(scriptPort);
        },
      };
      scriptPorts.set(portID, scriptPort);
      onUserScriptConnect.dispatch(scriptPort);
    } else if (operation === 'postMessage') {
      const scriptPort = scriptPorts.get(portID);
      if (scriptPort) scriptPort.onMessage.dispatch(message.message, scriptPort);
    } else if (operation === 'disconnect') {
      const scriptPort = scriptPorts.get(portID);
      if (scriptPort && scriptPorts.delete(portID)) scriptPort.onDisconnect.dispatch(scriptPort);
    } else if (operation === 'resolveSender' && requestID) {
      answer(requestID, null, 'The userscript frame is no longer available.');
    }
  });
})();
