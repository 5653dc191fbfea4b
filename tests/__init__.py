"""addrcheck's tests. They run from the project's root as modules, for one:
python3 -m tests.app.tst_x11 build/qt6/app/addrcheck [unittest names]"""
