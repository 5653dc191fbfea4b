# What every target of the project's own links, and only those, so that none
# of it reaches Qt's or Boost's headers through a consumer: warnings,
# hardening and reproducible builds.
include(Warnings)
include(Hardening)
include(Reproducible)

add_library(addrcheck_defaults INTERFACE)
target_link_libraries(addrcheck_defaults INTERFACE addrcheck_warnings addrcheck_hardening addrcheck_reproducible)
