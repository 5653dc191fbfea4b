# Run by cpack before the scripts that read the staged files, when a test
# puts it first in CPACK_PRE_BUILD_SCRIPTS and names ADDRCHECK_EXTRA_FILE (a
# path under the staged folder): stages one more file, which the program's
# own builds lack, as a file that one version ships and another does not.
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/${ADDRCHECK_EXTRA_FILE}" "${ADDRCHECK_EXTRA_FILE}\n")
