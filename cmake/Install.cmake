# What `cmake --install` puts under the prefix, laid out as the programs look
# for it relative to themselves (nothing of the build tree is needed):
#   bin/                   pelorin-app, the client pelorin, and the helpers the
#                          application starts from its own folder
#                          (pelorin-child, pelorin-markdown);
#   share/pelorin/resources  the application's resources;
#   lib/pelorin/engines    the build tools with the npm packages scripts/setup
#                          installed (native parts among them, hence lib/),
#                          and node/node, a link to the system's node;
#   share/applications, share/icons/hicolor, share/metainfo
#                          the desktop entry, the icon and the AppStream data.
# `cpack -G DEB` (in the build folder) makes a Debian package of the same tree.

include(GNUInstallDirs)

set(PELORIN_INSTALL_NODE "/usr/bin/node" CACHE FILEPATH
  "The node program the installed build tools run with (engines/node/node links to it)")

install(TARGETS pelorin-app pelorin-cli pelorin-child pelorin-markdown
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pelorin/resources)

# The engines folder as scripts/setup left it, without the link to this
# machine's node (made anew below) and the setup's own stamp.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/engines/
  DESTINATION lib/pelorin/engines
  USE_SOURCE_PERMISSIONS
  REGEX "/engines/node$" EXCLUDE
  REGEX "/engines/README\\.md$" EXCLUDE
  REGEX "/engines/node_modules/\\.pelorin-lock-sha256$" EXCLUDE)
install(CODE "
  set(node_folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/pelorin/engines/node\")
  file(MAKE_DIRECTORY \"\${node_folder}\")
  file(CREATE_LINK \"${PELORIN_INSTALL_NODE}\" \"\${node_folder}/node\" SYMBOLIC)
  message(STATUS \"Linking: \${node_folder}/node -> ${PELORIN_INSTALL_NODE}\")
")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${packaging}/com.mirrowdale.Pelorin3.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/com.mirrowdale.Pelorin3.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/com.mirrowdale.Pelorin3.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${packaging}/icons/hicolor/${size}x${size}/com.mirrowdale.Pelorin3.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The Debian package: its dependencies are the Debian packages the programs
# and the build tools they run need at run time (scripts/setup installs them
# for a checkout).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelorin)
set(CPACK_PACKAGE_VENDOR Mirrowdale)
set(CPACK_PACKAGE_CONTACT "Pelorin <pelorin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Builds web projects while you edit them")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The libraries the programs link (listed here rather than found by
# dpkg-shlibdeps, which would also read the engines' prebuilt binaries of
# other architectures), the Qt plugins the window needs, and the programs the
# build tools and the application run.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libqt6core6, libqt6gui6, libqt6widgets6, libqt6dbus6, libqt6svg6, qt6-qpa-plugins, libxcb1, libssl3, libsqlite3-0, libcurl4, libicu72, libplist3, libpng16-16, libjpeg62-turbo, libwebp7, libwebpdemux2, zlib1g, nodejs (>= 20.19), pandoc, ruby, ruby-haml, ruby-slim, zsh, git, libnss3-tools, gifsicle, jpegoptim, optipng, pngquant, webp, dbus, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)

# The installed tree works on its own (tools tier: it runs Dart Sass).
add_test(NAME InstalledTree.RunsAProjectOnItsOwn
  COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/installed_tree_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(InstalledTree.RunsAProjectOnItsOwn PROPERTIES LABELS tools TIMEOUT 300)

# The lines a new user types, as the README and scripts/run give them (tools
# tier: the sample's build runs Dart Sass).
foreach(mode run install)
  add_test(NAME FirstRunLines.${mode}
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/first_run_lines_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${mode})
  # Both build the programs they run (nothing, once built): not at once.
  set_tests_properties(FirstRunLines.${mode} PROPERTIES LABELS tools TIMEOUT 300 RESOURCE_LOCK build_folder)
endforeach()
