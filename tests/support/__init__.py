"""What the tests and the benchmark share: sessions, input, pictures, Wine,
traces and the files they read. Each module's opening comment says what it
offers."""
import os

# The project's root folder.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
