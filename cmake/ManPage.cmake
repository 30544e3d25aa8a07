# Writes the manual page of q4edit from its own help texts, so that every
# subcommand appears in it as soon as the tool has it. Run at build time:
#
#   cmake -DTOOL=path/to/q4edit -DHELP2MAN=path/to/help2man -DOUTPUT=q4edit.1
#         -P ManPage.cmake
#
# help2man turns `q4edit --help` and `--version` into the page; the help of
# each subcommand listed under "Subcommands:" goes into a COMMANDS section.
foreach(variable TOOL HELP2MAN OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ManPage.cmake needs -D${variable}=...")
  endif()
endforeach()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE main_help COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ".*\nSubcommands:\n" "" listing "${main_help}")
string(REGEX MATCHALL "(^|\n)  [a-z][a-z0-9-]*" names "${listing}")

set(include_text "[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  execute_process(COMMAND ${TOOL} ${name} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
  # roff: a leading dot or quote would start a request; backslashes escape.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND include_text ".SS \"q4edit ${name}\"\n.nf\n${help}.fi\n")
endforeach()

set(include_file ${OUTPUT}.include)
file(WRITE ${include_file} "${include_text}")
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
                        --name=read\ and\ edit\ Quellmark\ IV\ saved\ games
                        --include=${include_file} --output=${OUTPUT} ${TOOL}
                COMMAND_ERROR_IS_FATAL ANY)
