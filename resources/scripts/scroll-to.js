// Puts a woken page back where it was; called with the numbers x and y.
window.scrollTo(x, y)
