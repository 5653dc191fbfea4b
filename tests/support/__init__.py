"""What the tests and the benchmark share: private X, D-Bus, accessibility and
Wayland sessions (xsession, desktop, weston, apps, a11y), Wine (wine), XTest
input (xinput), pixels and the program's icon (pixels), executables' headers
(executables), system call traces (strace), desktops' plug-in sets
(desktopsets), the arguments the program is started with (starts), the
Windows downloads made by cpack (cpack) and CycloneDX's schemas
(cyclonedx)."""
import os

# The project's root folder.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
