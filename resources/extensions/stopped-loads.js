// Tells the browser of an element whose load failed, for the request rules' matches: the engine
// stops a blocked load before any request leaves, so this is all the browser hears of it. The
// browser matches the address against the rules again and keeps only what a rule blocked.
addEventListener('error', (event) => {
  const element = event.target;
  if (!(element instanceof Element)) return;
  const url = element.currentSrc || element.src || element.href || element.data;
  if (typeof url !== 'string' || !/^(https?|wss?):/i.test(url)) return;
  window.webkit.messageHandlers.mirlStoppedLoad.postMessage(
    JSON.stringify({url, element: element.localName, frame: location.href}));
}, true);
