# Checks the direction of includes between the layers and between the folders of core:
#   core includes nothing of platform, web, gui or the toolkits (gdk-pixbuf, which decodes images
#   without a display, is not one of them); platform includes nothing of web or gui; web
#   includes nothing of gui; nothing but app includes app.
#   A folder of core includes only the folders the table below lets it use, and the table has
#   no cycle: every folder stands above the folders it uses.
# Run as: cmake -DSOURCE_DIR=<repository> [-DSTAMP=<file written when all is well>] -P check-layering.cmake
cmake_minimum_required(VERSION 3.25)

# The folders of core, from the bottom up, each with the other folders of core it may include.
# core/base, which every folder may include, includes none of them. A new folder, or a new
# use of one folder by another, is declared here; the check refuses a table with a cycle, and
# a use that no include makes.
# A feature's "window" sub-folder (core/omnibar/window) is a layer of its own above
# core/windows: the feature's controllers that work on a window, kept beside the feature's
# rules, which stay below the window. A feature's "tab" sub-folder (core/downloads/tab) holds its
# tab helpers: the feature's part of one tab, above core/tabs, which knows only their interface.
# core/extensions/api holds the extensions' namespaces served over the browser's own stores
# (history, downloads, bookmarks), above the stores it serves.
set(core_folders
    base network model icons addresses passwords start sync media ai search sites weather web downloads updates
    privacy session ui extensions profiles omnibar library import tabs ai/tab downloads/tab passwords/tab sites/tab sidebar windows
    extensions/api
    omnibar/window library/window privacy/window tabs/window sidebar/window monitor settings
    onboarding app)
set(uses_base "")
set(uses_network "")
set(uses_passwords model)
set(uses_start model profiles ui windows)
set(uses_sync model network)
set(uses_media network sites tabs)
set(uses_model "")
set(uses_icons model)
set(uses_addresses model network)
set(uses_ai icons model network passwords sites sync ui)
set(uses_search model)
set(uses_sites icons network)
set(uses_weather icons model network)
set(uses_web model)
set(uses_downloads icons network web)
set(uses_extensions model network ui web)
set(uses_onboarding model profiles settings windows)
set(uses_updates network)
set(uses_privacy model network web)
set(uses_session ai model)
set(uses_ui model sites)
set(uses_profiles extensions model session sites ui web)
set(uses_omnibar addresses icons model network profiles search sites ui web)
set(uses_library addresses icons model search)
set(uses_import library model profiles web)
set(uses_tabs addresses extensions model privacy web)
set(uses_ai/tab ai model tabs web)
set(uses_downloads/tab downloads tabs)
set(uses_passwords/tab passwords tabs)
set(uses_sites/tab sites tabs)
set(uses_sidebar addresses downloads icons media model profiles sites sites/tab tabs ui web)
set(uses_windows
    addresses ai ai/tab downloads downloads/tab extensions icons import library model omnibar passwords
    passwords/tab profiles search sidebar sites sites/tab tabs ui web)
set(uses_extensions/api downloads extensions library model network sites web)
set(uses_omnibar/window addresses model network omnibar profiles search tabs web windows)
set(uses_library/window icons import library model windows)
set(uses_privacy/window downloads model omnibar privacy profiles sites tabs web windows)
set(uses_tabs/window addresses library sites tabs web windows)
set(uses_sidebar/window model omnibar profiles sidebar tabs windows)
set(uses_monitor icons model tabs web windows)
set(uses_settings icons model privacy/window profiles tabs windows)
set(uses_app
    addresses ai ai/tab downloads extensions extensions/api model monitor network omnibar onboarding passwords privacy
    privacy/window
    profiles session sidebar sites sites/tab start sync tabs ui weather web windows)

set(problems "")
set(made_uses "")

# The table itself: peel off folders whose uses are all peeled already; what is left is a cycle.
set(left ${core_folders})
set(peeled "")
while(left)
    set(progress FALSE)
    foreach(folder IN LISTS left)
        set(ready TRUE)
        foreach(used IN LISTS uses_${folder})
            if(NOT used IN_LIST core_folders)
                string(APPEND problems "  the table lets core/${folder} use core/${used}, which it does not list\n")
            elseif(NOT used IN_LIST peeled)
                set(ready FALSE)
            endif()
        endforeach()
        if(ready)
            list(APPEND peeled ${folder})
            list(REMOVE_ITEM left ${folder})
            set(progress TRUE)
        endif()
    endforeach()
    if(NOT progress)
        list(JOIN left ", " cycle)
        string(APPEND problems "  the table has a cycle: core/{${cycle}} cannot all stand above what they use\n")
        break()
    endif()
endwhile()

# The table's folder that holds PATH (relative to src): core/X/window/... is X/window,
# core/X/tab/... is X/tab, the rest of core/X/... is X.
function(core_folder_of path result)
    string(REGEX MATCH "^core/([^/]+)/" ignored ${path})
    set(folder ${CMAKE_MATCH_1})
    if(path MATCHES "^core/[^/]+/(window|tab|api)/")
        set(folder ${folder}/${CMAKE_MATCH_1})
    endif()
    set(${result} ${folder} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
foreach(source IN LISTS sources)
    set(folder "")
    if(source MATCHES "^core/([^/]+)/")
        core_folder_of(${source} folder)
        if(NOT folder IN_LIST core_folders)
            string(APPEND problems "  ${source}: core/${folder} is not in the table of check-layering.cmake\n")
            continue()
        endif()
    endif()
    file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
        set(refused "")
        if(folder AND header MATCHES "^core/([^/]+)/")
            core_folder_of(${header} used)
            if(NOT used STREQUAL folder AND NOT (used STREQUAL "base" AND NOT folder STREQUAL "base")
               AND NOT used IN_LIST uses_${folder})
                set(refused "core/${folder} does not use core/${used} (see the table in check-layering.cmake)")
            elseif(NOT used STREQUAL folder)
                list(APPEND made_uses "${folder}>${used}")
            endif()
        elseif(folder AND header MATCHES "^(platform|web|webprocess|gui|app)/|^(gtk|gtkmm|gdk/|gdkmm|webkit|jsc)")
            set(refused "core knows nothing of the platform, the web engine or the views")
        elseif(source MATCHES "^platform/" AND header MATCHES "^(web|webprocess|gui|app)/")
            set(refused "platform does not use web or gui")
        elseif(source MATCHES "^web/" AND header MATCHES "^(gui|app)/")
            set(refused "web does not use gui")
        elseif(source MATCHES "^gui/" AND header MATCHES "^app/")
            set(refused "gui does not use app")
        endif()
        if(refused)
            string(APPEND problems "  ${source} includes ${header}: ${refused}\n")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES made_uses)
# A use the table allows but no include makes is refused too: the table states what the code
# does, so that a loosened edge is seen rather than left for a later include to take.
foreach(folder IN LISTS core_folders)
    foreach(used IN LISTS uses_${folder})
        if(NOT "${folder}>${used}" IN_LIST made_uses)
            string(APPEND problems
                   "  the table lets core/${folder} use core/${used}, which no include of core/${folder} makes\n")
        endif()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "Includes against the layering:\n${problems}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
