"""The Windows downloads as cpack makes them for a test."""

import shutil
import subprocess


def package(cpack, config, generator, out, env=None):
    """Runs cpack's generator (ZIP or NSIS) of the build's CPack
    configuration into out, emptied first, with the environment env."""
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([cpack, "--config", config, "-G", generator, "-B", out], check=True,
                   stdout=subprocess.DEVNULL, env=env)
    return out
