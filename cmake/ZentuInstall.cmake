# What `cmake --install` puts in place: the program, its desktop entry, its icon, the Quick Start
# guide and the types of its own data files, so the desktop lists Zentu and opens its track, stack
# and template files with it. Project packages are folders and open as folders.
include(GNUInstallDirs)
install(TARGETS zentu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/linux/zentu.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/icons/zentu.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES resources/linux/zentu-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zentu.xml)
install(FILES resources/QuickStart.pdf DESTINATION ${CMAKE_INSTALL_DATADIR}/zentu)
# The udev rule that lets the seat's user reset a stalled USB camera (live capture's recovery). It is
# installed under the prefix's lib/udev/rules.d; a system install (prefix /usr) puts it where udev reads
# it, then `udevadm control --reload` and a replug apply it. Without it the reset is only logged.
install(FILES resources/linux/70-zentu-camera-reset.rules DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d)
