// The text the user selected on the page, or null when nothing is selected.
const selected = window.getSelection ? String(window.getSelection()) : "";
return selected.trim() ? selected : null;
