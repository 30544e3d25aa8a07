# q4_gzipped(TARGET FILE)
#
# Compresses FILE (in the build tree) into FILE.gz after every change, as
# Debian installs manual pages and changelogs: at the highest level and
# without the name and time stamp in the gzip header, so that the same input
# gives the same package. TARGET is added to the default build.
include_guard(GLOBAL)
find_program(Q4_GZIP gzip REQUIRED)
function(q4_gzipped target file)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${Q4_GZIP} -9 -n -k -f ${file}
    DEPENDS ${file}
    COMMENT "Compressing ${file}")
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()
