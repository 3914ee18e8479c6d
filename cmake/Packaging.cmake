# The Debian package: `cpack -G DEB` in a build configured with an install prefix of /usr.
set(CPACK_PACKAGE_NAME vantora)
set(CPACK_PACKAGE_VENDOR "Vantora")
set(CPACK_PACKAGE_CONTACT "Vantora developers <vantora@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "insect life tables, bootstrap statistics and charts")
set(CPACK_PACKAGE_DESCRIPTION
  "Vantora turns a cohort rearing experiment into the life tables and statistics of a paper:
survivorship, fecundity and life expectancy curves, the population parameters of every
treatment, bootstrap comparisons with letter groups, and journal-ready charts, workbooks and a
PDF report. It comes as a desktop window (vantora) and as a batch command line (vantora-cli).")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/vantora/vantora")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from dpkg-shlibdeps; the figures draw with DejaVu fonts,
# which no library pulls in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info")
include(CPack)
