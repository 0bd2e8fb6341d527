// Finds the page's audio and video worth showing in the browser's media controls, reports them
// (150 ms after a change, again every 2 s while any is reported), reports pointer-lock changes,
// and carries out the controls' commands.
(() => {
  if (globalThis.mirlMediaControl) return;
  const post = (body) => globalThis.mirl?.postMessage('mirlMedia', body);
  const frame = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join('-');
  const elements = new Map();
  const ids = new WeakMap();
  const presented = new Map();
  const volumeStates = new WeakMap();
  let playerVolume = null;
  let nextID = 1;
  let pending = null;
  let heartbeat = null;

  const schedule = () => {
    if (pending === null) pending = setTimeout(send, 150);
  };
  const mediaNodes = (root) => {
    const nodes = [];
    if (root instanceof HTMLMediaElement) nodes.push(root);
    if (root.querySelectorAll) nodes.push(...root.querySelectorAll('audio,video'));
    return nodes;
  };
  const discover = (root) => {
    let changed = false;
    for (const element of mediaNodes(root)) {
      if (!ids.has(element)) {
        ids.set(element, String(nextID++));
        volumeStates.set(element, {startedMuted: element.muted || element.volume === 0, adjusted: false});
        element.addEventListener('volumechange', () => {
          if (!element.muted && element.volume > 0 && element.volume < 1) volumeStates.get(element).adjusted = true;
          schedule();
        });
        element.addEventListener('play', () => {
          const state = volumeStates.get(element);
          if (state.startedMuted && !state.adjusted && playerVolume === null) element.volume = 1;
          schedule();
        });
        for (const type of ['pause', 'ended', 'loadedmetadata', 'emptied']) element.addEventListener(type, schedule);
      }
      const id = ids.get(element);
      if (elements.get(id) !== element) {
        elements.set(id, element);
        changed = true;
      }
    }
    return changed;
  };

  const artworkOf = (metadata) => {
    let best = null;
    let bestScore = Infinity;
    for (const image of Array.from(metadata?.artwork || []).slice(0, 16)) {
      let url;
      try {
        url = new URL(image.src, location.href);
      } catch (_) {
        continue;
      }
      if (url.protocol !== 'https:' || url.username || url.password || url.href.length > 4096) continue;
      const size = Math.max(0, ...String(image.sizes || '').split(/\s+/).map((s) => parseInt(s, 10) || 0));
      const score = size >= 96 ? Math.abs(size - 128) : 10000 - size;
      if (score < bestScore) {
        best = url.href;
        bestScore = score;
      }
    }
    return best;
  };

  const silentVideo = (element) => {
    if (element.tagName !== 'VIDEO') return false;
    if (element.muted && element.loop) return true;
    if (element.audioTracks && typeof element.audioTracks.length === 'number' && element.readyState >= 1)
      return element.audioTracks.length === 0;
    // Time actually played, over every stretch: a seek forward plays no seconds.
    let played = 0;
    for (let i = 0; i < element.played.length; ++i) played += element.played.end(i) - element.played.start(i);
    return element.webkitAudioDecodedByteCount === 0 && played > 2;
  };

  function send() {
    clearTimeout(pending);
    pending = null;
    clearTimeout(heartbeat);
    heartbeat = null;
    const metadata = navigator.mediaSession?.metadata;
    const artwork = artworkOf(metadata);
    const stored = Array.from(elements.entries());
    const ordered = stored.filter(([, e]) => !e.paused).concat(stored.filter(([, e]) => e.paused));
    const sources = [];
    const reported = new Set();
    for (const [id, element] of ordered) {
      if (!element.isConnected) {
        elements.delete(id);
        presented.delete(id);
        continue;
      }
      if (silentVideo(element) || !element.currentSrc) continue;
      if (element.paused && element.currentTime === 0 && presented.get(id) !== element.currentSrc) continue;
      presented.set(id, element.currentSrc);
      const resource = metadata?.title ? 'media-session' : element.currentSrc;
      if (reported.has(resource)) continue;
      reported.add(resource);
      sources.push({
        id,
        title: String(metadata?.title || element.getAttribute('aria-label') || document.title || 'Media').slice(0, 200),
        artist: String(metadata?.artist || location.hostname).slice(0, 120),
        artwork,
        paused: element.paused,
        muted: element.muted,
        pip: element.webkitPresentationMode === 'picture-in-picture',
        airplay: typeof element.webkitShowPlaybackTargetPicker === 'function',
        volume: element.volume,
        position: element.currentTime,
        duration: Number.isFinite(element.duration) ? element.duration : 0,
      });
      if (sources.length === 12) break;
    }
    post({frame, sources});
    if (sources.length) heartbeat = setTimeout(send, 2000);
  }

  const prepare = (element) => {
    if (playerVolume !== null) element.volume = playerVolume;
    else if (!volumeStates.get(element)?.adjusted) element.volume = 1;
  };

  globalThis.mirlMediaControl = (id, action, value) => {
    const element = elements.get(String(id));
    if (!element || !element.isConnected) return;
    const duration = element.duration;
    switch (action) {
      case 'toggle':
        if (element.paused) {
          prepare(element);
          element.muted = false;
          element.play()?.catch(() => {});
        } else {
          element.pause();
        }
        break;
      case 'seek':
        if (Number.isFinite(duration)) element.currentTime = Math.min(Math.max(value, 0), duration);
        break;
      case 'skip':
        if (Number.isFinite(duration)) element.currentTime = Math.min(Math.max(element.currentTime + value, 0), duration);
        break;
      case 'volume':
        if (Number.isFinite(value)) {
          playerVolume = Math.min(Math.max(value, 0), 1);
          volumeStates.get(element).adjusted = true;
          element.volume = playerVolume;
          element.muted = false;
        }
        break;
      case 'airplay':
        element.webkitShowPlaybackTargetPicker?.();
        break;
      case 'mute':
        if (element.muted) prepare(element);
        element.muted = !element.muted;
        break;
      case 'pip':
        if (element.tagName === 'VIDEO' && element.webkitSupportsPresentationMode?.('picture-in-picture'))
          element.webkitSetPresentationMode(
            element.webkitPresentationMode === 'picture-in-picture' ? 'inline' : 'picture-in-picture');
        break;
    }
    send();
  };

  document.addEventListener('pointerlockchange', (event) => {
    if (event.isTrusted) post({pointer: document.pointerLockElement !== null});
  });
  new MutationObserver((records) => {
    let changed = false;
    for (const record of records) {
      for (const node of record.addedNodes) changed = discover(node) || changed;
      for (const node of record.removedNodes) {
        for (const element of mediaNodes(node)) {
          const id = ids.get(element);
          if (id && !element.isConnected && elements.get(id) === element) {
            elements.delete(id);
            presented.delete(id);
            changed = true;
          }
        }
      }
    }
    if (changed) schedule();
  }).observe(document.documentElement, {childList: true, subtree: true});
  discover(document);
  schedule();
})();
