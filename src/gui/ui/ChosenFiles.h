#pragma once

#include <giomm/listmodel.h>

#include <string>
#include <vector>

namespace mirl {

// The files of a file chooser's answer, a list model of GFile, as URIs and as local paths (a file
// without one is left out). Read through GIO itself: the toolkit hands out GLocalFile objects,
// which glibmm can't wrap as plain objects.
std::vector<std::string> chosenFileURIs(const Glib::RefPtr<Gio::ListModel>& files);
std::vector<std::string> chosenFilePaths(const Glib::RefPtr<Gio::ListModel>& files);

}  // namespace mirl
