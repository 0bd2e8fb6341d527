// Tells the Shazam pop-up's user that song recognition can't work here: mirl has no tab audio
// capture yet. Its history still works.
(() => {
  const message = 'Song recognition isn’t available in mirl yet. Shazam requires Chrome’s tab audio capture.';
  const showNotice = () => {
    if (!document.body || document.getElementById('mirl-shazam-notice')) return;
    const notice = document.createElement('p');
    notice.id = 'mirl-shazam-notice';
    notice.setAttribute('role', 'status');
    notice.textContent = message;
    document.body.prepend(notice);
  };
  document.addEventListener('DOMContentLoaded', showNotice, {once: true});
  globalThis.__mirlShazamCaptureUnavailable = () => {
    showNotice();
    try {
      chrome.runtime.sendMessage({type: 'tracknomatch', error: message}, () => {
        void chrome.runtime.lastError;
      });
    } catch (error) {
      // The pop-up shows the notice either way.
    }
  };
})();
