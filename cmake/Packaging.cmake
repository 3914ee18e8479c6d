# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in a build configured with an install prefix of /usr.
set(CPACK_PACKAGE_NAME vantora)
set(CPACK_PACKAGE_VENDOR "Vantora")
set(CPACK_PACKAGE_CONTACT "Vantora developers <vantora@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "insect life tables, bootstrap statistics and charts")
# Debian shows the description as it stands: its lines stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Vantora turns a cohort rearing experiment into the life tables and statistics
of a paper: the female-cohort life table (survivorship, fecundity, life
expectancy and the population parameters of every treatment) and the
age-stage, two-sex life table (stage durations, longevity, fecundity, r,
lambda, R0, T and the age-stage curves), with bootstrap standard errors,
paired tests and letter groups, and journal-ready figures, workbooks and PDF
reports. It comes as a desktop window (vantora) and as a batch command line
(vantora-cli).")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/vantora/vantora")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from dpkg-shlibdeps; the figures draw with DejaVu fonts,
# which no library pulls in: the upright faces from fonts-dejavu-core, the oblique ones (the
# italics of symbols such as s_xj) from fonts-dejavu-extra.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info")

# Debian's documentation folder: the machine-readable copyright file and, for a native package,
# changelog.gz, compressed as Debian compresses it (no name or time in the gzip header).
set(VANTORA_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${VANTORA_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${VANTORA_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(package_changelog ALL DEPENDS ${VANTORA_CHANGELOG_GZ})
install(FILES packaging/copyright ${VANTORA_CHANGELOG_GZ}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantora)
include(CPack)
