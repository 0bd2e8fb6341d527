// Lets go of keys the page saw go down but whose release went elsewhere; called with `keys`, the
// JSON text of a list of {key, code}, sent where the page's focus is.
for (const held of JSON.parse(keys)) {
    const target = document.activeElement || document.body || document.documentElement;
    if (!target) break;
    target.dispatchEvent(new KeyboardEvent('keyup', {key: held.key, code: held.code, bubbles: true, cancelable: true, composed: true}));
}
