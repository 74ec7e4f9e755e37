# Read by cpack after CPackConfig.cmake. Each Debian package's description begins
# with a synopsis line of its own (CPACK_DEBIAN_<COMPONENT>_DESCRIPTION), so the
# project's one-line description is not put before it.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
