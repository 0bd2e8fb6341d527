// Pauses every media element of the page without waiting.
document.querySelectorAll('audio,video').forEach(media => {
  try {
    media.pause();
  } catch (e) {
  }
})
