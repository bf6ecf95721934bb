"""Where the tests find the program, the sources and the service, as CTest sets them."""

import os
from pathlib import Path


HERE = Path(__file__).resolve().parent.parent
SOURCE_DIR = Path(os.environ.get("FWH_SOURCE_DIR") or HERE.parent.parent)
BUILD_DIR = Path(os.environ["FWH_BUILD_DIR"]) if os.environ.get("FWH_BUILD_DIR") else None
SERVICE_ORIGIN = os.environ.get("FWH_SERVICE_ORIGIN", "http://127.0.0.1:47631")
PROGRAM = os.environ.get("FWH_PROGRAM")
SERVICE_SCRIPT = SOURCE_DIR / "demo" / "service.py"
