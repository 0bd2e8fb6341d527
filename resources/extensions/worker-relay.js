// The call function of an extension's worker: the worker can't reach the browser itself, so its
// host page relays each call and each message delivered to it.
(function (api, key, data) {
  'use strict';
  const pending = new Map();
  let next = 0;
  const call = (body, resolve, reject) => {
    const id = ++next;
    pending.set(id, {resolve, reject});
    self.postMessage({__mirl: 'call', id, body});
  };
  self.addEventListener('message', (event) => {
    const data = event.data;
    if (!data || typeof data !== 'object') return;
    if (data.__mirl === 'reply') {
      const waiting = pending.get(data.id);
      if (!waiting) return;
      pending.delete(data.id);
      if (data.ok) waiting.resolve(data.text);
      else waiting.reject(data.text);
      event.stopImmediatePropagation();
    } else if (data.__mirl === 'dispatch') {
      event.stopImmediatePropagation();
      self.__mirlDispatch(data.name, data.args);
    } else if (data.__mirl === 'connect') {
      event.stopImmediatePropagation();
      self.__mirlConnect(data.portID, data.name, data.sender);
    } else if (data.__mirl === 'deliver') {
      event.stopImmediatePropagation();
      self.__mirlDeliver(data.message, data.sender).then((value) =>
        self.postMessage({__mirl: 'delivered', id: data.id, value}));
    }
  });
  api(self, call, false, key, data);
})
