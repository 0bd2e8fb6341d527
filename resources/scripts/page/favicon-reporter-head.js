// Reports the page's declared icons to the browser, 30 ms after they or the address change.
// The browser puts its declared-icon query between this head and the tail.
(() => {
  if (globalThis.mirlReportFavicon) return;
  const query = () =>
