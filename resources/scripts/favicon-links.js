// The icon links that the page declares, as absolute addresses in the browser's order of
// preference: links whose sizes mention 32 first, then the others, each group in document
// order; only links without a media query or whose query matches now; at most 16, none longer
// than 4096 characters (65536 for an image data: address).
(() => {
  const head = document.head;
  if (!head) return [];
  const selector =
    'link[rel~=icon i],link[rel~=apple-touch-icon i],link[rel~=apple-touch-icon-precomposed i]';
  const links = Array.from(head.querySelectorAll(selector)).filter(
    (link) => !link.hasAttribute('media') || window.matchMedia(link.media).matches);
  const preferred = (link) => (link.getAttribute('sizes') || '').includes('32');
  return links.filter(preferred).concat(links.filter((link) => !preferred(link)))
    .slice(0, 16)
    .map((link) => link.href)
    .filter((href) => href.length <= (href.startsWith('data:image/') ? 65536 : 4096));
})()
