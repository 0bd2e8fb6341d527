# Splits each test binary into ctest entries, so that ctest spreads one binary's tests over the
# cores instead of running them one after another in a single process: one entry per test suite,
# and a suite of more than SHARD_SIZE tests split into shards of about that many (GoogleTest's
# GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS, over the suite's filter). Each entry is a process of
# its own, in a session of its own where the binary needs one, so a session is started per
# suite or shard rather than per test.
#
# The entries are read from the binary's list of tests when ctest runs, and read again only
# after the binary changes; until then a binary that was not built is one failing entry.

set(_mirl_test_entries_script ${CMAKE_CURRENT_LIST_FILE})

# Run by ctest: writes OUTPUT, the ctest entries of BINARY, from its list of tests.
function(mirl_write_test_entries)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "BINARY;OUTPUT;PREFIX;SHARD_SIZE;TIMEOUT;LABEL;WEIGHT"
        "LAUNCHER;ENVIRONMENT;MANAGED_SUITES")
    execute_process(COMMAND ${arg_BINARY} --gtest_list_tests
        OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE status TIMEOUT 60)
    set(environment "${arg_ENVIRONMENT}")
    set(launcher "")
    foreach(word IN LISTS arg_LAUNCHER)
        string(APPEND launcher " [==[${word}]==]")
    endforeach()
    set(content "# Written by ${_mirl_test_entries_script} from ${arg_BINARY}\n")
    if(NOT status EQUAL 0)
        # The whole binary as one entry, so its failure to list its tests shows as a failure.
        string(APPEND content "add_test([==[${arg_PREFIX}]==]${launcher} [==[${arg_BINARY}]==])\n"
            "set_tests_properties([==[${arg_PREFIX}]==] PROPERTIES LABELS ${arg_LABEL} "
            "TIMEOUT ${arg_TIMEOUT} ENVIRONMENT \"${environment}\")\n")
        file(WRITE ${arg_OUTPUT} "${content}")
        return()
    endif()
    # The listing names a suite on a line of its own ("Suite." or "Prefix/Suite.", maybe
    # followed by a comment on its type parameter), then its tests indented under it.
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
            set(suite ${CMAKE_MATCH_1})
            list(APPEND suites ${suite})
            set(count_${suite} 0)
        elseif(line MATCHES "^  [^ ]" AND suite)
            math(EXPR count_${suite} "${count_${suite}} + 1")
        endif()
    endforeach()
    foreach(suite IN LISTS suites)
        set(count ${count_${suite}})
        if(count EQUAL 0)
            continue()
        endif()
        # A suite in MANAGED_SUITES runs under the session's window manager even where its
        # folder asks for none.
        set(environment "${arg_ENVIRONMENT}")
        list(FIND arg_MANAGED_SUITES "${suite}" managed)
        if(NOT managed EQUAL -1)
            list(REMOVE_ITEM environment "MIRL_NO_WINDOW_MANAGER=1")
        endif()
        math(EXPR shards "(${count} + ${arg_SHARD_SIZE} - 1) / ${arg_SHARD_SIZE}")
        foreach(index RANGE 1 ${shards})
            math(EXPR shard "${index} - 1")
            if(shards EQUAL 1)
                set(name "${arg_PREFIX}/${suite}")
                set(shard_environment "${environment}")
            else()
                set(name "${arg_PREFIX}/${suite}/${index}")
                set(shard_environment "GTEST_SHARD_INDEX=${shard};GTEST_TOTAL_SHARDS=${shards}")
                if(environment)
                    set(shard_environment "${environment};${shard_environment}")
                endif()
            endif()
            # Tests of a suite in a shard, times the weight of one of the binary's tests:
            # the first run, before ctest knows the times, starts the long entries first.
            math(EXPR cost "(${count} / ${shards} + 1) * ${arg_WEIGHT}")
            string(APPEND content
                "add_test([==[${name}]==]${launcher} [==[${arg_BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${arg_TIMEOUT} "
                "COST ${cost} ENVIRONMENT \"${shard_environment}\")\n")
        endforeach()
    endforeach()
    file(WRITE ${arg_OUTPUT} "${content}")
endfunction()

# At configure time: registers the entries of TARGET under PREFIX (layer/area), run through
# LAUNCHER (the test session, or nothing).
function(mirl_add_test_entries target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;SHARD_SIZE;TIMEOUT;LABEL;WEIGHT"
        "LAUNCHER;ENVIRONMENT;MANAGED_SUITES")
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
    set(entries_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.cmake)
    set(launcher "")
    foreach(word IN LISTS arg_LAUNCHER)
        string(APPEND launcher " [==[${word}]==]")
    endforeach()
    set(environment "")
    foreach(word IN LISTS arg_ENVIRONMENT)
        string(APPEND environment " [==[${word}]==]")
    endforeach()
    set(managed "")
    foreach(word IN LISTS arg_MANAGED_SUITES)
        string(APPEND managed " [==[${word}]==]")
    endforeach()
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(binary [==[$<TARGET_FILE:${target}>]==])
set(entries [==[${entries_file}]==])
if(EXISTS \"\${binary}\")
    if(NOT EXISTS \"\${entries}\" OR \"\${binary}\" IS_NEWER_THAN \"\${entries}\"
       OR \"${_mirl_test_entries_script}\" IS_NEWER_THAN \"\${entries}\"
       OR \"${include_file}\" IS_NEWER_THAN \"\${entries}\")
        include([==[${_mirl_test_entries_script}]==])
        mirl_write_test_entries(BINARY \"\${binary}\" OUTPUT \"\${entries}\" PREFIX [==[${arg_PREFIX}]==]
            SHARD_SIZE ${arg_SHARD_SIZE} TIMEOUT ${arg_TIMEOUT} LABEL ${arg_LABEL} WEIGHT ${arg_WEIGHT}
            LAUNCHER${launcher} ENVIRONMENT${environment} MANAGED_SUITES${managed})
    endif()
    include(\"\${entries}\")
else()
    add_test([==[${arg_PREFIX}]==] [==[${target} was not built]==])
    set_tests_properties([==[${arg_PREFIX}]==] PROPERTIES LABELS ${arg_LABEL})
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
