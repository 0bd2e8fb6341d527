// The extension API of one extension's world: a document on its own address, one of its workers,
// or its content scripts in a page. `call` is the world's only way to the browser, bound to the
// frame by the browser's part of the web process (a worker's by its host page); it takes the
// call's JSON and settles through its two functions. The browser checks every call. An own page
// gets `backgroundOf`, which gives its background page's window where the process shows it.
(function (global, call, contentScript, key, dataText, backgroundOf) {
  'use strict';
  if (global.chrome && global.chrome.runtime && global.chrome.runtime.id === key) return;

  // The engine has no idle callbacks, which extensions' scripts call as other browsers have them
  // (uBlock Origin's content script at its start): the next turn of the loop stands in, with the
  // time an idle period lasts there.
  if (typeof global.requestIdleCallback !== 'function' && typeof global.setTimeout === 'function') {
    Object.defineProperty(global, 'requestIdleCallback', {
      value: (callback, options) => {
        const start = Date.now();
        const wait = options && options.timeout > 0 ? Math.min(options.timeout, 1) : 1;
        return global.setTimeout(() => callback({didTimeout: false,
          timeRemaining: () => Math.max(0, 50 - (Date.now() - start))}), wait);
      },
      configurable: true, writable: true,
    });
    Object.defineProperty(global, 'cancelIdleCallback', {
      value: (handle) => global.clearTimeout(handle), configurable: true, writable: true,
    });
  }

  // What the browser gave this world before any call: the localized manifest, the messages and
  // the user's languages.
  let data = {};
  try {
    data = JSON.parse(dataText || 'null') || {};
  } catch (error) {
    data = {};
  }
  const manifest = data.manifest && typeof data.manifest === 'object' ? data.manifest : {};
  const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const permissionNames = new Set([].concat(manifest.permissions || [], manifest.optional_permissions || [])
    .filter((name) => typeof name === 'string'));

  const request = (api, args) =>
    new Promise((resolve, reject) => {
      call(
        JSON.stringify({api, args}),
        (text) => resolve(text === undefined || text === '' ? undefined : JSON.parse(text)),
        (message) => reject(new Error(String(message))),
      );
    });

  // What the extension met here that mirl lacks, or an error it threw: told to the browser once,
  // which lists it on the extensions page.
  const reported = new Set();
  const report = (kind, text) => {
    const entry = kind + ' ' + text;
    if (reported.has(entry) || reported.size >= 100) return;
    reported.add(entry);
    request('runtime.diagnostic', [kind, String(text)]).catch(() => {});
  };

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
  const onStartup = event();
  const onConnect = event();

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

  // Ports between this world and the extension's other worlds. The browser carries their
  // messages: `runtime.portEvent` brings a message or the other end's going.
  const ports = new Map();
  const newPortID = () =>
    Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, '0')).join('');
  // The routine that ends a port from the other side: its `onDisconnect` listeners hear it once,
  // with `lastError` set to the failure, if any, only while they run.
  const closing = (port, forget) => {
    let closed = false;
    const isClosed = () => closed;
    const markClosed = () => {
      if (closed) return false;
      closed = true;
      forget();
      return true;
    };
    const close = (failure) => {
      if (!markClosed()) return;
      if (failure !== undefined) runtime.lastError = {message: failure};
      try {
        for (const listener of port.onDisconnect.listeners.slice()) {
          try {
            listener(port);
          } catch (error) {
            console.error(error);
          }
        }
      } finally {
        runtime.lastError = undefined;
      }
    };
    return {close, markClosed, isClosed};
  };
  const makePort = (portID, name, sender, opened) => {
    const port = {
      name,
      sender,
      onMessage: event(),
      onDisconnect: event(),
      postMessage(message) {
        if (isClosed()) throw new Error('Attempting to use a disconnected port object');
        const body = message === undefined ? null : message;
        opened.then(() => request('runtime.portMessage', [portID, body])).catch(() => {});
      },
      disconnect() {
        if (!markClosed()) return;
        opened.then(() => request('runtime.portDisconnect', [portID])).catch(() => {});
      },
    };
    if (sender === undefined) delete port.sender;
    const {close, markClosed, isClosed} = closing(port, () => ports.delete(portID));
    ports.set(portID, {port, close});
    return {port, close};
  };
  // A document that goes (a reload, another address, a closed view) ends its ports, so that their
  // other ends hear it instead of waiting for answers that can't come.
  if (typeof global.addEventListener === 'function')
    global.addEventListener('pagehide', () => {
      for (const {port} of Array.from(ports.values())) port.disconnect();
    });
  const connecting = (api, args, portID, name) => {
    let open;
    const opened = new Promise((resolve) => (open = resolve));
    const made = makePort(portID, name, undefined, opened);
    request(api, args).then(() => open(), (error) => {
      open();
      made.close(error.message);
    });
    return made.port;
  };
  // Another world of the extension opens a port here: true when a listener took it.
  const accept = (portID, name, sender) => {
    if (!onConnect.hasListeners()) return false;
    const {port} = makePort(portID, name, sender, Promise.resolve());
    for (const listener of onConnect.listeners.slice()) {
      try {
        listener(port);
      } catch (error) {
        console.error(error);
      }
    }
    return true;
  };
  const portEvent = (portID, operation, message) => {
    const open = ports.get(portID);
    if (!open) return;
    if (operation === 'message') {
      for (const listener of open.port.onMessage.listeners.slice()) {
        try {
          listener(message, open.port);
        } catch (error) {
          console.error(error);
        }
      }
    } else open.close(message === undefined || message === null ? undefined : String(message));
  };
  const connectInfoOf = (args) => {
    const list = Array.from(args);
    // (extensionId, connectInfo) or (connectInfo).
    const info = typeof list[0] === 'string' ? list[1] : list[0];
    return info && typeof info === 'object' ? info : {};
  };

  const runtime = {
    id: key,
    lastError: undefined,
    OnInstalledReason: {INSTALL: 'install', UPDATE: 'update', CHROME_UPDATE: 'chrome_update',
      SHARED_MODULE_UPDATE: 'shared_module_update'},
    PlatformOs: {MAC: 'mac', WIN: 'win', ANDROID: 'android', CROS: 'cros', LINUX: 'linux', OPENBSD: 'openbsd'},
    getURL(path) {
      return 'webkit-extension://' + key + '/' + String(path).replace(/^\/+/, '');
    },
    getManifest() {
      return copy(manifest);
    },
    sendMessage(...args) {
      const {message, callback} = messageOf(args);
      const sent = finishing(request('runtime.sendMessage', [message === undefined ? null : message]), callback);
      // A version 2 message without a callback is a notice to whichever pages listen: that none
      // does is only logged, as in Chrome. Who awaits the promise still hears the failure.
      if (sent && manifest.manifest_version === 2) {
        sent.catch((error) => console.warn('Unchecked runtime.lastError: ' + error.message));
      }
      return sent;
    },
    connect(...args) {
      const info = connectInfoOf(args);
      const name = info.name === undefined ? '' : String(info.name);
      const portID = newPortID();
      return connecting('runtime.connect', [portID, name], portID, name);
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
    onStartup,
    onConnect,
    onMessageExternal: event(),
    onConnectExternal: event(),
    onSuspend: event(),
    onSuspendCanceled: event(),
    onUpdateAvailable: event(),
    onRestartRequired: event(),
  };
  if (!contentScript) {
    runtime.openOptionsPage = (callback) => finishing(request('runtime.openOptionsPage', []), callback);
    // Kept for the extension; mirl never opens it without the user.
    runtime.setUninstallURL = (url, callback) =>
      finishing(request('runtime.setUninstallURL', [url === undefined ? '' : String(url)]), callback);
    runtime.reload = () => {
      request('runtime.reload', []).catch(() => {});
    };
    runtime.requestUpdateCheck = (callback) =>
      finishing(Promise.resolve({status: 'no_update'}), callback);
  }

  // The texts of the extension's locales, with its placeholders and the predefined messages.
  const i18n = {
    getMessage(name, substitutions) {
      const messages = data.messages || {};
      const lower = String(name).toLowerCase();
      const locale = data.locale || '';
      const predefined = {
        '@@extension_id': key,
        '@@ui_locale': locale || ((global.navigator && global.navigator.language) || 'en').replace('-', '_'),
        '@@bidi_dir': 'ltr',
        '@@bidi_reversed_dir': 'rtl',
        '@@bidi_start_edge': 'left',
        '@@bidi_end_edge': 'right',
      };
      if (Object.prototype.hasOwnProperty.call(predefined, lower)) return predefined[lower];
      const entry = Object.prototype.hasOwnProperty.call(messages, lower) ? messages[lower] : undefined;
      if (!entry || typeof entry.message !== 'string') return '';
      const given = substitutions === undefined || substitutions === null ? []
        : (Array.isArray(substitutions) ? substitutions : [substitutions]).slice(0, 9).map(String);
      const placeholders = {};
      if (entry.placeholders && typeof entry.placeholders === 'object')
        for (const [placeholder, value] of Object.entries(entry.placeholders))
          if (value && typeof value.content === 'string') placeholders[placeholder.toLowerCase()] = value.content;
      const named = entry.message.replace(/\$([a-z0-9_@]+)\$/gi, (whole, placeholder) =>
        Object.prototype.hasOwnProperty.call(placeholders, placeholder.toLowerCase())
          ? placeholders[placeholder.toLowerCase()] : whole);
      return named.replace(/\$(\$|[1-9])/g, (whole, what) =>
        what === '$' ? '$' : (given[Number(what) - 1] === undefined ? '' : given[Number(what) - 1]));
    },
    getUILanguage() {
      // The tag as extensions expect it written ("en-US", not "en-us").
      const language = (global.navigator && global.navigator.language) || 'en-US';
      try {
        return Intl.getCanonicalLocales(language)[0] || 'en-US';
      } catch (error) {
        return 'en-US';
      }
    },
    getAcceptLanguages(callback) {
      const languages = Array.isArray(data.languages) && data.languages.length ? data.languages
        : [(global.navigator && global.navigator.language) || 'en'];
      return finishing(Promise.resolve(languages.slice()), callback);
    },
    // No language detector here: the documented answer for text of unknown language.
    detectLanguage(text, callback) {
      return finishing(Promise.resolve({isReliable: false, languages: [{language: 'und', percentage: 100}]}),
        callback);
    },
  };

  const api = {runtime};
  // The browser's events this world hears, by name.
  const events = {};
  const isBackground = !contentScript && typeof data.background === 'string' && global.location &&
    global.location.href === runtime.getURL(data.background);

  // Version 2's older names for the same things.
  const extension = {
    getURL: runtime.getURL,
    get lastError() {
      return runtime.lastError;
    },
    inIncognitoContext: false,
    sendMessage: runtime.sendMessage,
    onMessage,
    connect: runtime.connect,
    onConnect,
  };
  if (!contentScript) {
    // A background page's window, which the browser's part of the web process finds where it
    // shares the page's process (the extension's pop-ups and pages it shows beside it).
    const backgroundWindow = () => {
      if (isBackground) return global;
      try {
        const found = typeof backgroundOf === 'function' ? backgroundOf() : null;
        return found && found !== global ? found : null;
      } catch (error) {
        return null;
      }
    };
    extension.getBackgroundPage = () => backgroundWindow();
    // The background's window where it can be reached, and the page's own.
    extension.getViews = (properties) => {
      const views = [];
      const background = backgroundWindow();
      if (background && background !== global && !(properties && properties.type)) views.push(background);
      if (global.window === global) views.push(global);
      return views;
    };
    extension.isAllowedIncognitoAccess = (callback) => finishing(Promise.resolve(false), callback);
    extension.isAllowedFileSchemeAccess = (callback) => finishing(Promise.resolve(false), callback);
    extension.setUpdateUrlData = () => {};
    runtime.getBackgroundPage = (callback) => {
      const background = backgroundWindow();
      return finishing(background ? Promise.resolve(background)
        : Promise.reject(new Error('You do not have a background page.')), callback);
    };
    // The engine refuses WebAssembly that the page's policy forbids by throwing where other
    // browsers reject the promise, which extensions' fallbacks catch.
    if (global.WebAssembly)
      for (const name of ['compile', 'instantiate']) {
        const original = global.WebAssembly[name];
        if (typeof original !== 'function') continue;
        global.WebAssembly[name] = function (...args) {
          try {
            return original.apply(this, args);
          } catch (error) {
            return Promise.reject(error);
          }
        };
      }
    // The engine has no idle callbacks; extensions written for other browsers call them.
    if (typeof global.requestIdleCallback !== 'function' && typeof global.setTimeout === 'function') {
      global.requestIdleCallback = (callback, options) => {
        const started = Date.now();
        return global.setTimeout(() => callback({
          didTimeout: false,
          timeRemaining: () => Math.max(0, 50 - (Date.now() - started)),
        }), 1);
      };
      global.cancelIdleCallback = (handle) => global.clearTimeout(handle);
    }
    // Errors the extension's own pages throw are listed on the extensions page.
    if (typeof global.addEventListener === 'function') {
      global.addEventListener('error', (event) => {
        if (event && event.message) report('error', event.message);
      });
      global.addEventListener('unhandledrejection', (event) => {
        const reason = event && event.reason;
        // A call of a namespace mirl lacks is listed as such already.
        if (reason && reason.mirlUnavailable) return;
        report('error', reason && reason.message ? reason.message : String(reason));
      });
    }
  }
  api.extension = extension;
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
    // An ImageData goes to the browser as its size and its RGBA bytes in Base64, which the
    // message's JSON carries where a typed array would not.
    const isImage = (value) => value !== null && typeof value === 'object' &&
      typeof value.width === 'number' && typeof value.height === 'number' &&
      value.data !== null && typeof value.data === 'object' && typeof value.data.length === 'number';
    const sentImage = (image) => {
      if (!isImage(image)) return image;
      const bytes = new Uint8Array(image.data.buffer, image.data.byteOffset, image.data.byteLength);
      let text = '';
      for (let start = 0; start < bytes.length; start += 0x8000)
        text += String.fromCharCode.apply(null, bytes.subarray(start, start + 0x8000));
      return {width: image.width, height: image.height, data: global.btoa(text)};
    };
    const sentImageData = (data) => {
      if (data === null || typeof data !== 'object' || isImage(data)) return sentImage(data);
      const images = {};
      for (const size of Object.keys(data)) images[size] = sentImage(data[size]);
      return images;
    };
    const setIconCall = actionCall('setIcon');
    const action = {onClicked: event()};
    for (const name of ['setTitle', 'getTitle', 'setBadgeText', 'getBadgeText', 'setBadgeBackgroundColor',
      'getBadgeBackgroundColor', 'setPopup', 'getPopup'])
      action[name] = actionCall(name);
    action.setIcon = (details, callback) => {
      if (details !== null && typeof details === 'object' && details.imageData !== undefined)
        details = Object.assign({}, details, {imageData: sentImageData(details.imageData)});
      return setIconCall(details, callback);
    };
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
    tabs.getCurrent = (callback) => finishing(request('tabs.getCurrent', []).then((tab) =>
      (tab === null ? undefined : tab)), callback);
    // (tabId, properties) or (properties) for the current tab.
    tabs.reload = (...args) => {
      const {list, callback} = split(args);
      const [tabId, properties] = typeof list[0] === 'object' && list[0] !== null ? [null, list[0]] : list;
      return finishing(nothing(request('tabs.reload', [given(tabId, null), given(properties, null)])), callback);
    };
    tabs.connect = (tabId, info) => {
      const options = info && typeof info === 'object' ? info : {};
      const name = options.name === undefined ? '' : String(options.name);
      const portID = newPortID();
      return connecting('tabs.connect', [given(tabId, null), portID, name, options], portID, name);
    };
    // Version 2's script injection: (tabId, details) or (details) for the current tab, the
    // selected tab of the current window.
    const currentTab = () => request('tabs.query', [{active: true, currentWindow: true}])
      .then((found) => (Array.isArray(found) && found[0] ? found[0].id : -1), () => -1);
    const tabInjection = (api, code) => (...args) => {
      const {list, callback} = split(args);
      const [tabId, details] = list.length >= 2 ? list : [null, list[0]];
      const given = details && typeof details === 'object' ? details : {};
      const named = tabId === null || tabId === undefined ? currentTab() : Promise.resolve(tabId);
      const done = named.then((id) => {
        // A frame named with all frames is that frame and those under it.
        const target = {tabId: id, allFrames: !!given.allFrames};
        if (given.frameId !== undefined && given.frameId !== null && given.frameId !== 0) {
          target.frameIds = [given.frameId];
        }
        const injected = {target};
        if (given.runAt !== undefined) injected.runAt = given.runAt;
        if (given.matchAboutBlank !== undefined) injected.matchAboutBlank = given.matchAboutBlank;
        if (given.file !== undefined) injected.files = [String(given.file)];
        if (given.code !== undefined) injected[code] = String(given.code);
        if (given.cssOrigin !== undefined && code === 'css') injected.cssOrigin = given.cssOrigin;
        return request(api, [injected]);
      });
      return finishing(api === 'scripting.executeScript'
        ? done.then((results) => (Array.isArray(results) ? results.map((result) => result.result) : []))
        : nothing(done), callback);
    };
    tabs.executeScript = tabInjection('scripting.executeScript', 'code');
    tabs.insertCSS = tabInjection('scripting.insertCSS', 'css');
    tabs.removeCSS = tabInjection('scripting.removeCSS', 'css');
    tabs.onReplaced = event();
    tabs.onHighlighted = event();
    tabs.onAttached = event();
    tabs.onDetached = event();
    tabs.onZoomChange = event();
    // Answers the browser gives later: it tells their ticket once one is ready, and the answer
    // is then taken by it.
    const readyTickets = new Set();
    const waitingTickets = new Map();
    events['tabs.settled'] = {listeners: [(ticket) => {
      const waiting = waitingTickets.get(ticket);
      if (!waiting) return readyTickets.add(ticket);
      waitingTickets.delete(ticket);
      waiting();
    }]};
    const later = (promise) => promise.then((answer) => {
      const ticket = answer && answer.pending;
      return new Promise((resolve) => {
        if (readyTickets.delete(ticket)) resolve();
        else waitingTickets.set(ticket, resolve);
      }).then(() => request('tabs.settled', [ticket]));
    });
    const tabCallOf = (name, answers) => (...args) => {
      const {list, callback} = split(args);
      const done = request('tabs.' + name, [given(list[0], null)]);
      return finishing(answers ? done : nothing(done), callback);
    };
    // (tabIds, {windowId, index}).
    tabs.move = (...args) => {
      const {list, callback} = split(args);
      return finishing(request('tabs.move', [given(list[0], null), given(list[1], null)]), callback);
    };
    tabs.goBack = tabCallOf('goBack', false);
    tabs.goForward = tabCallOf('goForward', false);
    tabs.getZoom = tabCallOf('getZoom', true);
    tabs.getZoomSettings = tabCallOf('getZoomSettings', true);
    // (tabId, factor) or (factor) for the current tab.
    tabs.setZoom = (...args) => {
      const {list, callback} = split(args);
      const [tabId, factor] = list.length >= 2 ? list : [null, list[0]];
      return finishing(nothing(request('tabs.setZoom', [given(tabId, null), given(factor, null)])), callback);
    };
    tabs.highlight = tabCallOf('highlight', true);
    tabs.group = tabCallOf('group', true);
    tabs.ungroup = tabCallOf('ungroup', false);
    tabs.discard = (...args) => {
      const {list, callback} = split(args);
      return finishing(later(request('tabs.discard', [given(list[0], null)])), callback);
    };
    // (windowId, options), (options) or (windowId) alone.
    tabs.captureVisibleTab = (...args) => {
      const {list, callback} = split(args);
      const [windowId, options] = typeof list[0] === 'object' && list[0] !== null ? [null, list[0]] : list;
      return finishing(later(request('tabs.captureVisibleTab', [given(windowId, null), given(options, null)])),
        callback);
    };
    scripting.removeCSS = (details, callback) =>
      finishing(nothing(request('scripting.removeCSS', [injection(details)])), callback);
    // Content scripts registered while the extension runs; the browser keeps those that persist.
    const registration = (name, answers) => (...args) => {
      const {list, callback} = split(args);
      const done = request('scripting.' + name, [given(list[0], null)]);
      return finishing(answers ? done : nothing(done), callback);
    };
    scripting.registerContentScripts = registration('registerContentScripts', false);
    scripting.updateContentScripts = registration('updateContentScripts', false);
    scripting.getRegisteredContentScripts = registration('getRegisteredContentScripts', true);
    scripting.unregisterContentScripts = registration('unregisterContentScripts', false);
    scripting.ExecutionWorld = {ISOLATED: 'ISOLATED', MAIN: 'MAIN'};
    scripting.StyleOrigin = {AUTHOR: 'AUTHOR', USER: 'USER'};
    // A page action shows on the tabs it was shown on; the rest it shares with the action.
    const pageActionCall = (name) => (tabId, callback) =>
      finishing(nothing(request('pageAction.' + name, [{tabId: tabId === undefined ? null : tabId}])), callback);
    api.pageAction = Object.assign(Object.create(action), {
      show: pageActionCall('show'),
      hide: pageActionCall('hide'),
      isShown: (details, callback) => finishing(request('pageAction.isShown',
        [details && typeof details === 'object' ? details : {}]), callback),
    });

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
    for (const [area, names] of [[tabs, ['onCreated', 'onUpdated', 'onRemoved', 'onActivated', 'onMoved',
      'onHighlighted', 'onDetached', 'onAttached', 'onZoomChange']],
      [windows, ['onCreated', 'onRemoved', 'onFocusChanged']]])
      for (const name of names) events[(area === tabs ? 'tabs.' : 'windows.') + name] = area[name];
    api.tabs = tabs;
    api.windows = windows;
    api.scripting = scripting;
    api.browserAction = action;
    events['action.onClicked'] = action.onClicked;

    // The groups of the windows that show the profile ("tabGroups").
    if (permissionNames.has('tabGroups')) {
      const groupCall = (name, count) => (...args) => {
        const {list, callback} = split(args);
        const given = [];
        for (let i = 0; i < count; ++i) given.push(list[i] === undefined ? null : list[i]);
        return finishing(request('tabGroups.' + name, given), callback);
      };
      const tabGroups = {
        TAB_GROUP_ID_NONE: -1,
        Color: {GREY: 'grey', BLUE: 'blue', RED: 'red', YELLOW: 'yellow', GREEN: 'green', PINK: 'pink',
          PURPLE: 'purple', CYAN: 'cyan', ORANGE: 'orange'},
        get: groupCall('get', 1),
        query: groupCall('query', 1),
        update: groupCall('update', 2),
        move: groupCall('move', 2),
        onCreated: event(),
        onUpdated: event(),
        onRemoved: event(),
        onMoved: event(),
      };
      for (const name of ['onCreated', 'onUpdated', 'onRemoved', 'onMoved']) events['tabGroups.' + name] = tabGroups[name];
      api.tabGroups = tabGroups;
    }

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
      const portID = newPortID();
      const port = {
        name: host,
        onMessage: event(),
        onDisconnect: event(),
        postMessage(message) {
          if (isClosed()) throw new Error('Attempting to use a disconnected port object');
          request('runtime.nativePortMessage', [host, portID, message === undefined ? null : message])
            .catch((error) => close(error.message));
        },
        disconnect() {
          if (!markClosed()) return;
          request('runtime.nativePortDisconnect', [host, portID]).catch(() => {});
        },
      };
      const {close, markClosed, isClosed} = closing(port, () => nativePorts.delete(portID));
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
  // Policies set nothing here: the managed area is empty and read-only.
  const managedRefusal = (...args) => {
    const callback = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
    return finishing(Promise.reject(new Error('This is a read-only store.')), callback);
  };
  storage.managed = {
    onChanged: event(),
    get(...args) {
      const callback = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
      return finishing(Promise.resolve({}), callback);
    },
    getBytesInUse(...args) {
      const callback = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
      return finishing(Promise.resolve(0), callback);
    },
    getKeys(...args) {
      const callback = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
      return finishing(Promise.resolve([]), callback);
    },
    set: managedRefusal,
    remove: managedRefusal,
    clear: managedRefusal,
  };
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
  api.i18n = i18n;
  events['runtime.onInstalled'] = onInstalled;
  events['runtime.onStartup'] = onStartup;
  events['runtime.portEvent'] = {listeners: [portEvent]};

  if (!contentScript) {
    const split = (args) => {
      const list = Array.from(args);
      const callback = typeof list[list.length - 1] === 'function' ? list.pop() : undefined;
      return {list, callback};
    };
    const answering = (value) => (...args) => finishing(Promise.resolve(copy(value())), split(args).callback);

    // Alarms run on the browser's clock and outlive the page and a restart; each of the
    // extension's pages hears them.
    if (permissionNames.has('alarms')) {
      const onAlarm = event();
      events['alarms.onAlarm'] = onAlarm;
      const alarmCall = (name, answer) => (...args) => {
        const {list, callback} = split(args);
        // (name, ...) or, for the unnamed alarm, (...) or (null, ...).
        if (list.length >= 2 && list[0] == null) list.shift();
        const named = typeof list[0] === 'string' ? list.shift() : null;
        const given = name === 'create' ? [named, list[0] === undefined ? null : list[0]]
          : (name === 'get' || name === 'clear' ? [named] : []);
        return finishing(request('alarms.' + name, given).then(answer), callback);
      };
      const nothing = () => undefined;
      const found = (value) => (value === null ? undefined : value);
      api.alarms = {
        onAlarm,
        create: alarmCall('create', nothing),
        get: alarmCall('get', found),
        getAll: alarmCall('getAll', (value) => value || []),
        clear: alarmCall('clear', Boolean),
        clearAll: alarmCall('clearAll', Boolean),
      };
    }

    // The request rules: the browser keeps and compiles them, and a change settles once the
    // engine applies it. The browser matches the rules again to tell which acted lately.
    if (permissionNames.has('declarativeNetRequest') || permissionNames.has('declarativeNetRequestWithHostAccess')) {
      const rulesCall = (name, answers) => (...args) => {
        const {list, callback} = split(args);
        const done = request('declarativeNetRequest.' + name, [list[0] === undefined ? null : list[0]]);
        return finishing(answers ? done : done.then(() => undefined), callback);
      };
      const lacking = (name) => (...args) => {
        report('missing', 'declarativeNetRequest.' + name);
        return finishing(Promise.reject(new Error('chrome.declarativeNetRequest.' + name + ' is not available in mirl.')),
          split(args).callback);
      };
      const names = (...list) => Object.fromEntries(list.map((name) => [name.toUpperCase(), name]));
      // Each match as it happens, for an extension loaded from its folder with the feedback
      // permission.
      const onRuleMatchedDebug = event();
      if (permissionNames.has('declarativeNetRequestFeedback'))
        events['declarativeNetRequest.onRuleMatchedDebug'] = onRuleMatchedDebug;
      api.declarativeNetRequest = {
        GUARANTEED_MINIMUM_STATIC_RULES: 30000,
        MAX_NUMBER_OF_STATIC_RULESETS: 100,
        MAX_NUMBER_OF_ENABLED_STATIC_RULESETS: 50,
        MAX_NUMBER_OF_DYNAMIC_RULES: 30000,
        MAX_NUMBER_OF_UNSAFE_DYNAMIC_RULES: 5000,
        MAX_NUMBER_OF_DYNAMIC_AND_SESSION_RULES: 5000,
        MAX_NUMBER_OF_SESSION_RULES: 5000,
        MAX_NUMBER_OF_UNSAFE_SESSION_RULES: 5000,
        MAX_NUMBER_OF_REGEX_RULES: 1000,
        MAX_GETMATCHEDRULES_CALLS_PER_INTERVAL: 20,
        GETMATCHEDRULES_QUOTA_INTERVAL: 10,
        DYNAMIC_RULESET_ID: '_dynamic',
        SESSION_RULESET_ID: '_session',
        RuleActionType: {BLOCK: 'block', REDIRECT: 'redirect', ALLOW: 'allow', UPGRADE_SCHEME: 'upgradeScheme',
          MODIFY_HEADERS: 'modifyHeaders', ALLOW_ALL_REQUESTS: 'allowAllRequests'},
        ResourceType: {MAIN_FRAME: 'main_frame', SUB_FRAME: 'sub_frame', STYLESHEET: 'stylesheet', SCRIPT: 'script',
          IMAGE: 'image', FONT: 'font', OBJECT: 'object', XMLHTTPREQUEST: 'xmlhttprequest', PING: 'ping',
          CSP_REPORT: 'csp_report', MEDIA: 'media', WEBSOCKET: 'websocket', WEBTRANSPORT: 'webtransport',
          WEBBUNDLE: 'webbundle', OTHER: 'other'},
        DomainType: names('firstParty', 'thirdParty'),
        RequestMethod: names('connect', 'delete', 'get', 'head', 'options', 'patch', 'post', 'put', 'other'),
        HeaderOperation: names('append', 'set', 'remove'),
        UnsupportedRegexReason: {SYNTAX_ERROR: 'syntaxError', MEMORY_LIMIT_EXCEEDED: 'memoryLimitExceeded'},
        updateDynamicRules: rulesCall('updateDynamicRules', false),
        getDynamicRules: rulesCall('getDynamicRules', true),
        updateSessionRules: rulesCall('updateSessionRules', false),
        getSessionRules: rulesCall('getSessionRules', true),
        updateEnabledRulesets: rulesCall('updateEnabledRulesets', false),
        getEnabledRulesets: rulesCall('getEnabledRulesets', true),
        isRegexSupported: rulesCall('isRegexSupported', true),
        getAvailableStaticRuleCount: rulesCall('getAvailableStaticRuleCount', true),
        getMatchedRules: rulesCall('getMatchedRules', true),
        setExtensionActionOptions: lacking('setExtensionActionOptions'),
        testMatchOutcome: lacking('testMatchOutcome'),
        onRuleMatchedDebug,
      };
    }

    // The tabs' main-frame loads. A listener's filter ({url: [UrlFilter, ...]}) names the
    // addresses it hears of: any one filter, each of whose conditions holds.
    if (permissionNames.has('webNavigation')) {
      const holds = (url, filter) => {
        let parsed;
        try {
          parsed = new URL(url);
        } catch (error) {
          return false;
        }
        const parts = {host: parsed.hostname, path: parsed.pathname, query: parsed.search.replace(/^\?/, ''),
          url: parsed.href};
        const tests = {
          Contains: (value, part) => value.includes(part),
          Equals: (value, part) => value === part,
          Prefix: (value, part) => value.startsWith(part),
          Suffix: (value, part) => value.endsWith(part),
        };
        for (const [condition, given] of Object.entries(filter || {})) {
          const part = String(given);
          const known = /^(host|path|query|url)(Contains|Equals|Prefix|Suffix)$/.exec(condition);
          if (known) {
            if (!tests[known[2]](parts[known[1]], part)) return false;
          } else if (condition === 'schemes') {
            if (!Array.isArray(given) || !given.includes(parsed.protocol.replace(/:$/, ''))) return false;
          } else if (condition === 'ports') {
            const port = Number(parsed.port || ({'http:': 80, 'https:': 443})[parsed.protocol] || 0);
            if (!Array.isArray(given) || !given.some((range) =>
              (Array.isArray(range) ? port >= range[0] && port <= range[1] : port === range))) return false;
          } else if (condition === 'urlMatches' || condition === 'originAndPathMatches') {
            const text = condition === 'urlMatches' ? parsed.href : parsed.origin + parsed.pathname;
            try {
              if (!new RegExp(part).test(text)) return false;
            } catch (error) {
              return false;
            }
          }
        }
        return true;
      };
      const navigationEvent = (name) => {
        const target = event();
        const filters = new Map();
        const add = target.addListener;
        target.addListener = (listener, filter) => {
          add(listener);
          if (filter && Array.isArray(filter.url)) filters.set(listener, filter.url);
          else filters.delete(listener);
        };
        events['webNavigation.' + name] = {
          listeners: [(details) => {
            for (const listener of target.listeners.slice()) {
              const wanted = filters.get(listener);
              if (wanted && !wanted.some((filter) => holds(details.url, filter))) continue;
              try {
                listener(details);
              } catch (error) {
                console.error(error);
              }
            }
          }],
        };
        return target;
      };
      const navigationCall = (name) => (...args) => {
        const {list, callback} = split(args);
        return finishing(request('webNavigation.' + name, [list[0] === undefined ? null : list[0]]), callback);
      };
      api.webNavigation = {
        onBeforeNavigate: navigationEvent('onBeforeNavigate'),
        onCommitted: navigationEvent('onCommitted'),
        onDOMContentLoaded: navigationEvent('onDOMContentLoaded'),
        onCompleted: navigationEvent('onCompleted'),
        onErrorOccurred: navigationEvent('onErrorOccurred'),
        // The engine tells nothing of these here.
        onHistoryStateUpdated: event(),
        onReferenceFragmentUpdated: event(),
        onCreatedNavigationTarget: event(),
        onTabReplaced: event(),
        getFrame: navigationCall('getFrame'),
        getAllFrames: navigationCall('getAllFrames'),
      };
    }

    // The web's requests of the pages the extension may reach, as the web processes tell of them
    // before each leaves. The browser keeps each listener's filter, so that the web processes
    // ask only about requests someone hears; a listener with "blocking" decides in time or not
    // at all (the browser waits briefly, then lets the request go on).
    if (permissionNames.has('webRequest')) {
      const requestListeners = new Map();
      let lastListener = 0;
      const requestEvent = (name) => {
        const target = event();
        const numberOf = (listener) => {
          for (const [number, held] of requestListeners)
            if (held.listener === listener && held.name === name) return number;
          return undefined;
        };
        target.addListener = (listener, filter, extraInfoSpec) => {
          if (typeof listener !== 'function' || numberOf(listener) !== undefined) return;
          const number = ++lastListener;
          requestListeners.set(number, {listener, name});
          target.listeners.push(listener);
          request('webRequest.addListener', [name, number, copy(filter) || {},
            Array.isArray(extraInfoSpec) ? extraInfoSpec.filter((option) => typeof option === 'string') : []])
            .catch((error) => {
              requestListeners.delete(number);
              const at = target.listeners.indexOf(listener);
              if (at >= 0) target.listeners.splice(at, 1);
              console.error('webRequest.' + name + '.addListener: ' + error.message);
            });
        };
        target.removeListener = (listener) => {
          const number = numberOf(listener);
          if (number === undefined) return;
          requestListeners.delete(number);
          const at = target.listeners.indexOf(listener);
          if (at >= 0) target.listeners.splice(at, 1);
          request('webRequest.removeListener', [name, number]).catch(() => {});
        };
        return target;
      };
      // The browser hands an event to the listeners it names; what the deciding ones answer
      // comes back: a cancel from any, the first redirect, the last headers.
      const hearRequest = async (name, details, numbers) => {
        const decided = {};
        for (const number of numbers) {
          const held = requestListeners.get(number);
          if (!held || held.name !== name) continue;
          let answer;
          try {
            answer = held.listener(copy(details));
            if (answer && typeof answer.then === 'function') answer = await answer;
          } catch (error) {
            console.error(error);
            continue;
          }
          if (!answer || typeof answer !== 'object') continue;
          if (answer.cancel === true) decided.cancel = true;
          if (typeof answer.redirectUrl === 'string' && decided.redirectUrl === undefined)
            decided.redirectUrl = answer.redirectUrl;
          if (Array.isArray(answer.requestHeaders)) decided.requestHeaders = copy(answer.requestHeaders);
        }
        return decided;
      };
      Object.defineProperty(global, '__mirlWebRequest', {value: hearRequest, configurable: false, enumerable: false});
      api.webRequest = {
        MAX_HANDLER_BEHAVIOR_CHANGED_CALLS_PER_10_MINUTES: 20,
        ResourceType: {MAIN_FRAME: 'main_frame', SUB_FRAME: 'sub_frame', STYLESHEET: 'stylesheet', SCRIPT: 'script',
          IMAGE: 'image', FONT: 'font', OBJECT: 'object', XMLHTTPREQUEST: 'xmlhttprequest', PING: 'ping',
          CSP_REPORT: 'csp_report', MEDIA: 'media', WEBSOCKET: 'websocket', WEBBUNDLE: 'webbundle', OTHER: 'other'},
        OnBeforeRequestOptions: {BLOCKING: 'blocking', REQUEST_BODY: 'requestBody', EXTRA_HEADERS: 'extraHeaders'},
        OnBeforeSendHeadersOptions: {REQUEST_HEADERS: 'requestHeaders', BLOCKING: 'blocking',
          EXTRA_HEADERS: 'extraHeaders'},
        OnSendHeadersOptions: {REQUEST_HEADERS: 'requestHeaders', EXTRA_HEADERS: 'extraHeaders'},
        OnHeadersReceivedOptions: {BLOCKING: 'blocking', RESPONSE_HEADERS: 'responseHeaders',
          EXTRA_HEADERS: 'extraHeaders'},
        OnResponseStartedOptions: {RESPONSE_HEADERS: 'responseHeaders', EXTRA_HEADERS: 'extraHeaders'},
        OnCompletedOptions: {RESPONSE_HEADERS: 'responseHeaders', EXTRA_HEADERS: 'extraHeaders'},
        OnErrorOccurredOptions: {EXTRA_HEADERS: 'extraHeaders'},
        OnBeforeRedirectOptions: {RESPONSE_HEADERS: 'responseHeaders', EXTRA_HEADERS: 'extraHeaders'},
        onBeforeRequest: requestEvent('onBeforeRequest'),
        onBeforeSendHeaders: requestEvent('onBeforeSendHeaders'),
        onSendHeaders: requestEvent('onSendHeaders'),
        onHeadersReceived: requestEvent('onHeadersReceived'),
        onResponseStarted: requestEvent('onResponseStarted'),
        onBeforeRedirect: requestEvent('onBeforeRedirect'),
        onCompleted: requestEvent('onCompleted'),
        onErrorOccurred: requestEvent('onErrorOccurred'),
        onAuthRequired: event(),
        onActionIgnored: event(),
        handlerBehaviorChanged: (callback) => finishing(request('webRequest.handlerBehaviorChanged', []), callback),
      };
    }

    // The profile's cookie jar, as far as the extension's website grants reach; onChanged hears
    // the jar's cookies that came and went there.
    if (permissionNames.has('cookies')) {
      const cookieCall = (name) => (...args) => {
        const {list, callback} = split(args);
        return finishing(request('cookies.' + name, [list[0] === undefined ? {} : list[0]]), callback);
      };
      api.cookies = {
        SameSiteStatus: {NO_RESTRICTION: 'no_restriction', LAX: 'lax', STRICT: 'strict', UNSPECIFIED: 'unspecified'},
        OnChangedCause: {EVICTED: 'evicted', EXPIRED: 'expired', EXPLICIT: 'explicit', EXPIRED_OVERWRITE: 'expired_overwrite',
          OVERWRITE: 'overwrite'},
        get: cookieCall('get'),
        getAll: cookieCall('getAll'),
        set: cookieCall('set'),
        remove: cookieCall('remove'),
        getAllCookieStores: cookieCall('getAllCookieStores'),
        onChanged: event(),
      };
      events['cookies.onChanged'] = api.cookies.onChanged;
    }

    // The profile's own history; a time may come as a Date, a number of milliseconds or text.
    if (permissionNames.has('history')) {
      const when = (value) => (value instanceof Date ? value.getTime()
        : (typeof value === 'string' ? Date.parse(value) : value));
      const historyCall = (name) => (...args) => {
        const {list, callback} = split(args);
        const details = Object.assign({}, list[0] === undefined ? {} : list[0]);
        for (const key of ['startTime', 'endTime']) if (key in details) details[key] = when(details[key]);
        const asked = request('history.' + name, [details]);
        // The changes answer nothing.
        const answer = ['search', 'getVisits'].includes(name) ? asked : asked.then(() => undefined);
        return finishing(answer, callback);
      };
      const onVisited = event();
      const onVisitRemoved = event();
      api.history = {
        TransitionType: {LINK: 'link', TYPED: 'typed', AUTO_BOOKMARK: 'auto_bookmark', AUTO_SUBFRAME: 'auto_subframe',
          MANUAL_SUBFRAME: 'manual_subframe', GENERATED: 'generated', AUTO_TOPLEVEL: 'auto_toplevel',
          FORM_SUBMIT: 'form_submit', RELOAD: 'reload', KEYWORD: 'keyword', KEYWORD_GENERATED: 'keyword_generated'},
        search: historyCall('search'),
        getVisits: historyCall('getVisits'),
        addUrl: historyCall('addUrl'),
        deleteUrl: historyCall('deleteUrl'),
        deleteRange: historyCall('deleteRange'),
        deleteAll: historyCall('deleteAll'),
        onVisited,
        onVisitRemoved,
        onTitleChanged: event(),
      };
      events['history.onVisited'] = onVisited;
      events['history.onVisitRemoved'] = onVisitRemoved;
    }

    // The profile's downloads ("downloads"). A time may come as a Date, text or milliseconds; a
    // blob of the extension's own page goes to the browser as its bytes, since no tab can read it.
    if (permissionNames.has('downloads')) {
      const when = (value) => (value instanceof Date ? value.getTime()
        : (typeof value === 'string' ? Date.parse(value) : value));
      const query = (given) => {
        const details = Object.assign({}, given === undefined || given === null ? {} : given);
        for (const key of ['startedBefore', 'startedAfter', 'endedBefore', 'endedAfter', 'startTime', 'endTime'])
          if (key in details) details[key] = when(details[key]);
        return details;
      };
      const bytesOf = (url) => fetch(url).then((response) => response.blob()).then((blob) => new Promise((done, fail) => {
        const reader = new FileReader();
        reader.onload = () => done(reader.result);
        reader.onerror = () => fail(new Error('Invalid URL'));
        reader.readAsDataURL(blob);
      }));
      const idCall = (name) => (...args) => {
        const {list, callback} = split(args);
        return finishing(request('downloads.' + name, [list[0] === undefined ? null : list[0]]).then(() => undefined),
          callback);
      };
      const onCreated = event();
      const onChanged = event();
      const onErased = event();
      // A new download waits for the names this page's listeners suggest: each calls suggest
      // once, at once or later after returning true; one that neither does suggests nothing.
      // The browser knows whether the page listens, and waits only for the pages that do.
      const onDeterminingFilename = event();
      const followFilenames = () =>
        request('downloads.followFilenames', [onDeterminingFilename.listeners.length > 0]).catch(() => {});
      const addFilenameListener = onDeterminingFilename.addListener;
      const removeFilenameListener = onDeterminingFilename.removeListener;
      onDeterminingFilename.addListener = (listener) => {
        const before = onDeterminingFilename.listeners.length;
        addFilenameListener(listener);
        if (!before && onDeterminingFilename.listeners.length) followFilenames();
      };
      onDeterminingFilename.removeListener = (listener) => {
        const before = onDeterminingFilename.listeners.length;
        removeFilenameListener(listener);
        if (before && !onDeterminingFilename.listeners.length) followFilenames();
      };
      const determineFilename = (item) => {
        const listeners = onDeterminingFilename.listeners.slice();
        if (!listeners.length) return;
        let waiting = listeners.length;
        let chosen = null;
        const settle = () => {
          if (--waiting === 0)
            request('downloads.determineFilename', [item.id, chosen]).catch((error) => console.error(error.message));
        };
        for (const listener of listeners) {
          let suggested = false;
          const suggest = (suggestion) => {
            if (suggested) {
              console.error('suggest may be called only once.');
              return;
            }
            suggested = true;
            if (suggestion !== undefined && suggestion !== null) {
              if (typeof suggestion !== 'object' || typeof suggestion.filename !== 'string' || !suggestion.filename)
                console.error('Error: "filename" parameter to suggest() must be a non-empty string');
              else
                chosen = {filename: suggestion.filename,
                  conflictAction: suggestion.conflictAction === undefined ? null : suggestion.conflictAction};
            }
            settle();
          };
          let result;
          try {
            result = listener(copy(item), suggest);
          } catch (error) {
            console.error(error);
          }
          if (result !== true && !suggested) suggest();
        }
      };
      api.downloads = {
        FilenameConflictAction: {UNIQUIFY: 'uniquify', OVERWRITE: 'overwrite', PROMPT: 'prompt'},
        State: {IN_PROGRESS: 'in_progress', INTERRUPTED: 'interrupted', COMPLETE: 'complete'},
        DangerType: {FILE: 'file', URL: 'url', CONTENT: 'content', UNCOMMON: 'uncommon', HOST: 'host',
          UNWANTED: 'unwanted', SAFE: 'safe', ACCEPTED: 'accepted'},
        download: (...args) => {
          const {list, callback} = split(args);
          const options = Object.assign({}, list[0] === undefined || list[0] === null ? {} : list[0]);
          delete options.content;
          const url = typeof options.url === 'string' ? options.url : '';
          const asked = url.startsWith('blob:')
            ? bytesOf(url).then((content) => request('downloads.download', [Object.assign(options, {content})]))
            : request('downloads.download', [options]);
          return finishing(asked, callback);
        },
        search: (...args) => {
          const {list, callback} = split(args);
          return finishing(request('downloads.search', [query(list[0])]), callback);
        },
        erase: (...args) => {
          const {list, callback} = split(args);
          return finishing(request('downloads.erase', [query(list[0])]), callback);
        },
        pause: idCall('pause'),
        resume: idCall('resume'),
        cancel: idCall('cancel'),
        removeFile: idCall('removeFile'),
        open: idCall('open'),
        show: idCall('show'),
        acceptDanger: idCall('acceptDanger'),
        showDefaultFolder: () => {
          request('downloads.showDefaultFolder', []).catch(() => {});
        },
        getFileIcon: (...args) => {
          const {list, callback} = split(args);
          return finishing(request('downloads.getFileIcon',
            [list[0] === undefined ? null : list[0], list[1] === undefined ? null : list[1]]), callback);
        },
        onCreated,
        onChanged,
        onErased,
        onDeterminingFilename,
      };
      events['downloads.onDeterminingFilename'] = {listeners: [determineFilename]};
      events['downloads.onCreated'] = onCreated;
      events['downloads.onChanged'] = onChanged;
      events['downloads.onErased'] = onErased;
    }

    // The profile's proxy setting ("proxy"), which the browser keeps per extension and applies
    // to the profile's connections.
    if (permissionNames.has('proxy')) {
      const settingCall = (name) => (...args) => {
        const {list, callback} = split(args);
        const details = list[0] === undefined || list[0] === null ? {} : list[0];
        const asked = request('proxy.settings.' + name, [details]);
        return finishing(name === 'get' ? asked : asked.then(() => undefined), callback);
      };
      const onChange = event();
      events['proxy.settings.onChange'] = onChange;
      const onProxyError = event();
      events['proxy.onProxyError'] = onProxyError;
      const known = {
        settings: {get: settingCall('get'), set: settingCall('set'), clear: settingCall('clear'), onChange},
        onProxyError,
      };
      // Firefox's own members (onRequest) aren't Chrome's: one the extension reaches for is listed
      // as missing.
      api.proxy = new Proxy(known, {
        get(target, name) {
          if (typeof name !== 'string' || name in target || name === 'then' || name === 'toJSON')
            return target[name];
          report('missing', 'proxy.' + name);
          if (/^on[A-Z]/.test(name)) target[name] = event();
          return target[name];
        },
      });
    }

    // The profile's bookmarks ("bookmarks").
    if (permissionNames.has('bookmarks')) {
      const counts = {get: 1, getChildren: 1, getRecent: 1, getTree: 0, getSubTree: 1, search: 1, create: 1,
        move: 2, update: 2, remove: 1, removeTree: 1};
      const bookmarkCall = (name) => (...args) => {
        const {list, callback} = split(args);
        const given = [];
        for (let i = 0; i < counts[name]; i++) given.push(list[i] === undefined ? null : list[i]);
        const asked = request('bookmarks.' + name, given);
        // The removals answer nothing.
        const answer = name.startsWith('remove') ? asked.then(() => undefined) : asked;
        return finishing(answer, callback);
      };
      const bookmarkEvents = {};
      // No action of mirl's reorders a folder's children as a whole: onChildrenReordered never fires.
      for (const name of ['onCreated', 'onRemoved', 'onChanged', 'onMoved', 'onImportBegan', 'onImportEnded']) {
        bookmarkEvents[name] = event();
        events['bookmarks.' + name] = bookmarkEvents[name];
      }
      api.bookmarks = Object.assign({
        MAX_WRITE_OPERATIONS_PER_HOUR: 1000000,
        MAX_SUSTAINED_WRITE_OPERATIONS_PER_MINUTE: 1000000,
        onChildrenReordered: event(),
      }, bookmarkEvents);
      for (const name of Object.keys(counts)) api.bookmarks[name] = bookmarkCall(name);
    }

    // Recently closed tabs and windows ("sessions"), the popular sites ("topSites") and the
    // default search engine ("search").
    // The closed tabs and windows are the ones the browser's own reopen takes back; each change of
    // them is heard.
    if (permissionNames.has('sessions')) {
      const sessionsCall = (name) => (...args) => {
        const {list, callback} = split(args);
        return finishing(request('sessions.' + name, [list[0] === undefined ? null : list[0]]), callback);
      };
      const onChanged = event();
      events['sessions.onChanged'] = onChanged;
      api.sessions = {
        MAX_SESSION_RESULTS: 25,
        getRecentlyClosed: sessionsCall('getRecentlyClosed'),
        getDevices: sessionsCall('getDevices'),
        restore: sessionsCall('restore'),
        onChanged,
      };
    }
    if (permissionNames.has('topSites'))
      api.topSites = {get: (...args) => finishing(request('topSites.get', []), split(args).callback)};
    if (permissionNames.has('search')) {
      const searchCall = (name) => (...args) => {
        const {list, callback} = split(args);
        const asked = request('search.' + name, [list[0] === undefined ? null : list[0]]);
        return finishing(asked.then(() => undefined), callback);
      };
      api.search = {
        Disposition: {CURRENT_TAB: 'CURRENT_TAB', NEW_TAB: 'NEW_TAB', NEW_WINDOW: 'NEW_WINDOW'},
        query: searchCall('query'),
        search: searchCall('search'),
        get: (...args) => finishing(request('search.get', []), split(args).callback),
      };
    }

    // The extension itself and the others it may manage ("management"). The browser describes
    // them; without the permission an extension reaches only itself.
    {
      const managementEvents = {};
      for (const name of ['onInstalled', 'onUninstalled', 'onEnabled', 'onDisabled']) {
        managementEvents[name] = event();
        events['management.' + name] = managementEvents[name];
      }
      const managementCall = (name, count, answers) => (...args) => {
        const {list, callback} = split(args);
        const given = [];
        for (let i = 0; i < count; ++i) given.push(list[i] === undefined ? null : list[i]);
        const done = request('management.' + name, given);
        return finishing(answers ? done : done.then(() => undefined), callback);
      };
      const management = Object.assign({
        ExtensionType: {EXTENSION: 'extension', THEME: 'theme'},
        ExtensionInstallType: {ADMIN: 'admin', DEVELOPMENT: 'development', NORMAL: 'normal', SIDELOAD: 'sideload',
          OTHER: 'other'},
        ExtensionDisabledReason: {UNKNOWN: 'unknown', PERMISSIONS_INCREASE: 'permissions_increase'},
        getSelf: managementCall('getSelf', 0, true),
        uninstallSelf: managementCall('uninstallSelf', 1, false),
      }, managementEvents);
      if (permissionNames.has('management')) {
        management.get = managementCall('get', 1, true);
        management.getAll = managementCall('getAll', 0, true);
        management.setEnabled = managementCall('setEnabled', 2, false);
        management.uninstall = managementCall('uninstall', 2, false);
      }
      api.management = management;
    }

    // Removing the profile's browsing data ("browsingData"): the browser answers once the data
    // has gone.
    if (permissionNames.has('browsingData')) {
      const given = (list, count) => {
        const out = [];
        for (let i = 0; i < count; ++i) out.push(list[i] === undefined ? null : list[i]);
        return out;
      };
      const browsingDataCall = (name, count) => (...args) => {
        const {list, callback} = split(args);
        return finishing(request('browsingData.' + name, given(list, count)).then(() => undefined), callback);
      };
      const browsingData = {
        settings: (...args) => finishing(request('browsingData.settings', []), split(args).callback),
        remove: browsingDataCall('remove', 2),
      };
      for (const name of ['Appcache', 'Cache', 'CacheStorage', 'Cookies', 'Downloads', 'FileSystems', 'FormData',
        'History', 'IndexedDB', 'LocalStorage', 'Passwords', 'PluginData', 'ServiceWorkers', 'WebSQL'])
        browsingData['remove' + name] = browsingDataCall('remove' + name, 1);
      api.browsingData = browsingData;
    }

    // The extension's items in the pages' context menus, kept by the browser. An item's own
    // `onclick` (version 2) runs in the page that made it.
    if (permissionNames.has('contextMenus') || permissionNames.has('menus')) {
      const handlers = new Map();
      const settled = (promise) => promise.then(() => undefined);
      let next = 0;
      const onClicked = event();
      events['contextMenus.onClicked'] = {
        listeners: [(info, tab) => {
          const own = handlers.get(JSON.stringify(info.menuItemId));
          for (const listener of (own ? [own] : []).concat(onClicked.listeners.slice())) {
            try {
              listener(info, tab);
            } catch (error) {
              console.error(error);
            }
          }
        }],
      };
      const properties = (given, id) => {
        const copy = Object.assign({}, given && typeof given === 'object' ? given : {});
        delete copy.onclick;
        if (id !== undefined) copy.id = id;
        return copy;
      };
      const keepHandler = (id, given) => {
        if (given && typeof given.onclick === 'function') handlers.set(JSON.stringify(id), given.onclick);
      };
      const menus = {
        ACTION_MENU_TOP_LEVEL_LIMIT: 6,
        ContextType: {ALL: 'all', PAGE: 'page', FRAME: 'frame', SELECTION: 'selection', LINK: 'link',
          EDITABLE: 'editable', IMAGE: 'image', VIDEO: 'video', AUDIO: 'audio', LAUNCHER: 'launcher',
          BROWSER_ACTION: 'browser_action', PAGE_ACTION: 'page_action', ACTION: 'action'},
        ItemType: {NORMAL: 'normal', CHECKBOX: 'checkbox', RADIO: 'radio', SEPARATOR: 'separator'},
        onClicked,
        create(given, callback) {
          const id = given && given.id !== undefined ? given.id : ++next;
          keepHandler(id, given);
          const made = finishing(settled(request('contextMenus.create', [properties(given, id)])), callback);
          // As in Chrome, a refusal nobody asked about is only logged.
          if (made) made.catch((error) => console.warn('Unchecked runtime.lastError: ' + error.message));
          return id;
        },
        update(id, given, callback) {
          keepHandler(id, given);
          return finishing(settled(request('contextMenus.update', [id, properties(given)])), callback);
        },
        remove(id, callback) {
          handlers.delete(JSON.stringify(id));
          return finishing(settled(request('contextMenus.remove', [id])), callback);
        },
        removeAll(callback) {
          handlers.clear();
          return finishing(settled(request('contextMenus.removeAll', [])), callback);
        },
      };
      if (permissionNames.has('contextMenus')) api.contextMenus = menus;
      // Firefox's own: the page's menu opened with which of the extension's items, and the way to
      // show the items a listener changed meanwhile.
      if (permissionNames.has('menus')) {
        const onShown = event();
        const onHidden = event();
        events['menus.onShown'] = onShown;
        events['menus.onHidden'] = onHidden;
        api.menus = Object.assign(Object.create(menus), {
          onShown,
          onHidden,
          refresh: (callback) => finishing(settled(request('menus.refresh', [])), callback),
        });
      }
    }

    // Notifications on the desktop; the browser tells when the desktop can't show them.
    if (permissionNames.has('notifications')) {
      const notificationCall = (name, withId, withOptions) => (...args) => {
        const {list, callback} = split(args);
        const given = [];
        if (withId) given.push(typeof list[0] === 'string' ? list.shift() : (withOptions && list.length >= 2
          ? (list.shift(), null) : null));
        if (withOptions) given.push(list[0] === undefined ? null : list[0]);
        return finishing(request('notifications.' + name, given), callback);
      };
      const onClicked = event();
      const onClosed = event();
      events['notifications.onClicked'] = onClicked;
      events['notifications.onClosed'] = onClosed;
      api.notifications = {
        TemplateType: {BASIC: 'basic', IMAGE: 'image', LIST: 'list', PROGRESS: 'progress'},
        PermissionLevel: {GRANTED: 'granted', DENIED: 'denied'},
        create: notificationCall('create', true, true),
        update: notificationCall('update', true, true),
        clear: notificationCall('clear', true, false),
        getAll: notificationCall('getAll', false, false),
        getPermissionLevel: notificationCall('getPermissionLevel', false, false),
        onClicked,
        onClosed,
        // The desktop's notifications have no buttons here, and no settings to show.
        onButtonClicked: event(),
        onShowSettings: event(),
        onPermissionLevelChanged: event(),
      };
    }

    // The manifest's keyboard commands: the browser binds each suggested key that is free and
    // tells which key each got; a press reaches onCommand with the tab.
    const onCommand = event();
    events['commands.onCommand'] = onCommand;
    api.commands = {
      onCommand,
      getAll: (...args) => finishing(request('commands.getAll', []), split(args).callback),
    };

    // mirl decides these settings itself: each reads as its default, which no extension controls.
    if (permissionNames.has('privacy')) {
      const setting = (value) => ({
        onChange: event(),
        get: (details, callback) =>
          finishing(Promise.resolve({value, levelOfControl: 'not_controllable'}), callback),
        set: (details, callback) =>
          finishing(Promise.reject(new Error('This setting is not controllable by extensions here.')), callback),
        clear: (details, callback) => finishing(Promise.resolve(), callback),
      });
      api.privacy = {
        network: {networkPredictionEnabled: setting(false), webRTCIPHandlingPolicy: setting('default')},
        services: {alternateErrorPagesEnabled: setting(false), autofillAddressEnabled: setting(false),
          autofillCreditCardEnabled: setting(false), passwordSavingEnabled: setting(true),
          safeBrowsingEnabled: setting(false), searchSuggestEnabled: setting(true),
          spellingServiceEnabled: setting(false), translationServiceEnabled: setting(false)},
        websites: {hyperlinkAuditingEnabled: setting(false), referrersEnabled: setting(true),
          doNotTrackEnabled: setting(false), protectedContentEnabled: setting(true),
          thirdPartyCookiesAllowed: setting(true), topicsEnabled: setting(false)},
      };
    }

    if (permissionNames.has('idle')) {
      api.idle = {
        IdleState: {ACTIVE: 'active', IDLE: 'idle', LOCKED: 'locked'},
        onStateChanged: event(),
        queryState: (seconds, callback) => finishing(Promise.resolve('active'), callback),
        setDetectionInterval: () => {},
      };
    }

    // A namespace whose permission the extension holds but which mirl can't serve: its events
    // never fire and its functions fail with the documented error; the extensions page lists it.
    const unavailable = (namespace) => new Proxy({}, {
      get(target, name) {
        if (typeof name !== 'string' || name === 'then' || name === 'toJSON') return undefined;
        if (Object.prototype.hasOwnProperty.call(target, name)) return target[name];
        report('missing', namespace);
        let value;
        if (/^on[A-Z]/.test(name)) value = event();
        else if (/^[A-Z]/.test(name)) value = {};
        else
          value = (...args) => {
            // A listing knows nothing here: it is empty rather than an error the caller never
            // looks for.
            if (name.startsWith('getAll')) return finishing(Promise.resolve([]), split(args).callback);
            const error = new Error('chrome.' + namespace + '.' + name + ' is not available in mirl.');
            error.mirlUnavailable = true;
            return finishing(Promise.reject(error), split(args).callback);
          };
        target[name] = value;
        return value;
      },
    });
    for (const namespace of ['webRequest', 'webNavigation', 'declarativeNetRequest', 'cookies', 'notifications',
      'history', 'identity', 'tts', 'debugger',
      'pageCapture', 'tabCapture', 'desktopCapture', 'fontSettings', 'gcm', 'contentSettings',
      'declarativeContent', 'sidePanel', 'readingList', 'system.cpu', 'system.memory',
      'system.display', 'system.storage'])
      if (permissionNames.has(namespace) && !api[namespace]) {
        const [first, second] = namespace.split('.');
        if (second) {
          api[first] = api[first] || {};
          api[first][second] = unavailable(namespace);
        } else api[namespace] = unavailable(namespace);
      }
  }

  Object.defineProperty(global, 'chrome', {value: api, configurable: true, enumerable: false, writable: true});
  Object.defineProperty(global, 'browser', {value: api, configurable: true, enumerable: false, writable: true});
  // How the browser reaches this world's listeners, and how a worker's host page relays.
  const transport = {
    call: (body) =>
      new Promise((resolve, reject) => call(body, (text) => resolve(text), (message) => reject(new Error(message)))),
    deliver,
    dispatch,
    connect: accept,
  };
  Object.defineProperty(global, '__mirlTransport', {value: transport, configurable: false, enumerable: false});
  Object.defineProperty(global, '__mirlDispatch', {
    value: (name, args) => transport.dispatch(name, args),
    configurable: false,
    enumerable: false,
  });
  Object.defineProperty(global, '__mirlConnect', {
    value: (portID, name, sender) => transport.connect(portID, name, sender),
    configurable: false,
    enumerable: false,
  });
  Object.defineProperty(global, '__mirlDeliver', {
    value: (message, sender) => transport.deliver(message, sender),
    configurable: false,
    enumerable: false,
  });
})
