// Opens the link the page's context menu chose in a new window; called with the text address.
window.open(address, '_blank')
