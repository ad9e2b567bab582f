# Service endpoints and installation files of the launcher. The defaults
# point at the local stand-in service in devstack/.
set(PELLUCARD_BROKER_URL "https://localhost:18443/session/start/" CACHE STRING "Session broker's session-start URL")
set(PELLUCARD_WEBPROXY_HOST "localhost:18443" CACHE STRING "Web proxy host, with an optional :port")
set(PELLUCARD_PRINT_HOST "localhost:18022" CACHE STRING "SFTP printing host, with an optional :port")
set(PELLUCARD_VERSION_URL "https://localhost:18443/downloads/pellucard-client-version.txt" CACHE STRING "Version file")
set(PELLUCARD_DOWNLOAD_URL "https://localhost:18443/download-corvelline/" CACHE STRING "Download page")
set(PELLUCARD_CA_BUNDLE "${CMAKE_SOURCE_DIR}/devstack/certs/ca.pem" CACHE STRING "CA file for HTTPS requests; empty: the library's own trust store")
set(PELLUCARD_KNOWN_HOSTS "" CACHE STRING "Known-hosts file; empty: known_hosts in the resources directory")
set(PELLUCARD_FORWARD_KEY "" CACHE STRING "Forward key file; empty: forward_key in the resources directory")
set(PELLUCARD_REQUEST_KEY "" CACHE STRING "Request key file; empty: request_key in the resources directory")
# The launcher's installation folder below the prefix: the launcher and the
# programs and scripts that it starts.
set(PELLUCARD_INSTALLATION_DIR "lib/pellucard" CACHE STRING "Installation folder of the launcher, relative to the prefix")
