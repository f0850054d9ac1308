# Installs the systemd user units, written for the prefix of this install rather than the
# one the build was configured with (`cmake --install build --prefix ~/.local`). Runs at
# install time with ORVANT_UNIT_TEMPLATES, ORVANT_UNIT_BINDIR (bin/ as configured) and
# ORVANT_UNIT_DIR (empty: by prefix) set.

# systemd --user searches /usr/lib/systemd/user and /usr/local/lib/systemd/user, and
# systemd/user under $XDG_DATA_HOME (~/.local/share) and $XDG_DATA_DIRS; share/ is the
# one place that serves every prefix a user can install into.
set(unit_dir "${ORVANT_UNIT_DIR}")
if(unit_dir STREQUAL "")
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(unit_dir lib/systemd/user)
    else()
        set(unit_dir share/systemd/user)
    endif()
endif()
if(NOT IS_ABSOLUTE "${unit_dir}")
    set(unit_dir "${CMAKE_INSTALL_PREFIX}/${unit_dir}")
endif()

set(program_dir "${ORVANT_UNIT_BINDIR}")
if(NOT IS_ABSOLUTE "${program_dir}")
    set(program_dir "${CMAKE_INSTALL_PREFIX}/${program_dir}")
endif()
# As one word of ExecStart: % and $ stand for themselves doubled; quoted when it holds a
# blank, a quote or a backslash.
string(REPLACE "%" "%%" program "${program_dir}/orvant-dde")
string(REPLACE "$" "$$" program "${program}")
if(program MATCHES "[ \t\"'\\\\]")
    string(REPLACE "\\" "\\\\" program "${program}")
    string(REPLACE "\"" "\\\"" program "${program}")
    set(program "\"${program}\"")
endif()

foreach(template IN LISTS ORVANT_UNIT_TEMPLATES)
    get_filename_component(name "${template}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    set(target "${unit_dir}/${name}")
    message(STATUS "Installing: $ENV{DESTDIR}${target}")
    set(ORVANT_UNIT_PROGRAM "${program}")
    file(READ "${template}" text)
    string(CONFIGURE "${text}" text @ONLY)
    file(WRITE "$ENV{DESTDIR}${target}" "${text}")
    file(CHMOD "$ENV{DESTDIR}${target}"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()
