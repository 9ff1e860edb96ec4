# Run by CPack (make package) after it has staged the installed files and before it builds
# the Debian package from them: what Debian's policy asks of a package beyond the files of
# an install, so that lintian finds no error.
#   - the man pages compressed with gzip -9n (no name, no time stamp: the same bytes on
#     every build);
#   - share/doc/pellmor/copyright in the machine-readable format, made from LICENSE;
#   - share/doc/pellmor/changelog.gz, the changelog of a native package.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/pellmor")
set(source "${CPACK_PELLMOR_SOURCE_DIR}")

# gzip_file(FILE): FILE.gz in its place, readable by all.
function(gzip_file file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed (${status})")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

file(GLOB pages "${root}/share/man/man*/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
if(NOT pages)
  message(FATAL_ERROR "no man pages below ${root}/share/man")
endif()
foreach(page ${pages})
  gzip_file("${page}")
endforeach()

# The licence text as the copyright format wants it: every line indented by one blank,
# an empty line written as " .".
file(READ "${source}/LICENSE" licence)
string(REGEX REPLACE "^.*\nCopyright[^\n]*\n\n" "" permission "${licence}")
string(REGEX REPLACE "\n+$" "" permission "${permission}")
string(REPLACE "\n\n" "\n.\n" permission "${permission}")
string(REPLACE "\n" "\n " permission "${permission}")
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: pellmor\n"
     "\n"
     "Files: *\n"
     "Copyright: 2026 the Pellmor developers\n"
     "License: Expat\n"
     " ${permission}\n")
file(CHMOD "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

configure_file("${source}/packaging/changelog.in" "${doc}/changelog" @ONLY)
gzip_file("${doc}/changelog")
