# What the project says of itself, each written once here: its site and mail address (the about
# box, the AppStream data, the packages' Homepage and Maintainer fields), and the split of an
# install between the two Debian packages (cmake/Package.cmake).
set(KV_SITE_ADDRESS "https://kvset540.example.org")
set(KV_MAIL_ADDRESS "kvset540@example.org")
# The window's id for the desktop (its menu entry, AppStream data and file type): the site's name
# reversed.
set(KV_APP_ID "org.example.kvset540")

# Each file installed belongs to the package "kvset540-cli" (component cli: the command-line
# programs, their man pages and completion) or "kvset540" (component window: everything else).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME window)

# Moc's output includes each header by its folder's name (ui/uMain.h) as every source does, not by
# a path from the build folder to the source folder, so that no build's place is compiled in.
#   kv_moc_by_folder(TARGET FOLDER)
function(kv_moc_by_folder target folder)
  set_property(TARGET ${target} APPEND PROPERTY AUTOMOC_MOC_OPTIONS -p ${folder})
endfunction()
