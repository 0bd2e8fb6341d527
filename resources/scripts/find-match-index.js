// The number of the match that find selected, counted from the start of the document with the
// engine's own search (so it matches as the engine does), or 0 when it can't be told. The
// selection and the scroll position are put back as they were. Arguments: text, caseSensitive,
// limit (the number of matches the engine counted, 0 when unknown).
const selection = getSelection();
if (!selection || selection.rangeCount === 0) return 0;
const current = selection.getRangeAt(0).cloneRange();
const left = scrollX, top = scrollY;
const most = limit > 0 ? limit : 100000;
let index = 0, reached = false;
try {
  selection.removeAllRanges();
  while (index < most && find(text, caseSensitive, false, false, false, false, false)) {
    index++;
    if (selection.rangeCount === 0) break;
    if (selection.getRangeAt(0).compareBoundaryPoints(Range.START_TO_START, current) >= 0) {
      reached = true;
      break;
    }
  }
} finally {
  selection.removeAllRanges();
  selection.addRange(current);
  scrollTo(left, top);
}
return reached ? index : 0;
