// Starts an extension's service worker as a dedicated worker of its hidden background page: the
// engine's service workers refuse the extension scheme. The worker lives as long as the page, and
// the page relays its calls to the browser and the messages the browser delivers to it.
(() => {
  const query = new URLSearchParams(location.search);
  const entry = query.get('worker');
  if (!entry) return;
  const type = query.get('type') === 'module' ? 'module' : 'classic';
  const worker = new Worker(new URL('/' + entry, location.origin), {type});
  const transport = globalThis.__mirlTransport;
  const delivering = new Map();
  let next = 0;
  worker.addEventListener('message', (event) => {
    const data = event.data;
    if (!data || typeof data !== 'object') return;
    if (data.__mirl === 'call' && transport) {
      transport.call(data.body).then(
        (text) => worker.postMessage({__mirl: 'reply', id: data.id, ok: true, text}),
        (error) => worker.postMessage({__mirl: 'reply', id: data.id, ok: false, text: error.message}));
    } else if (data.__mirl === 'delivered') {
      const resolve = delivering.get(data.id);
      delivering.delete(data.id);
      if (resolve) resolve(data.value);
    }
  });
  if (transport) transport.dispatch = (name, args) => worker.postMessage({__mirl: 'dispatch', name, args});
  // The worker's listeners are its own: a port it is offered counts as taken.
  if (transport)
    transport.connect = (portID, name, sender) => {
      worker.postMessage({__mirl: 'connect', portID, name, sender});
      return true;
    };
  if (transport)
    transport.deliver = (message, sender) =>
      new Promise((resolve) => {
        const id = ++next;
        delivering.set(id, resolve);
        worker.postMessage({__mirl: 'deliver', id, message, sender});
      });
  worker.addEventListener('error', (event) => console.error('service worker:', event.message));
})();
