// The engine's own user agent, read in the browser's world where the page can't answer for it.
navigator.userAgent
