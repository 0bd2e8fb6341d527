// The compatibility bridge, loaded first in every context of an extension: it fills in the Chrome
// APIs that the engine's extension runtime lacks. The extension runtime provides its APIs.
