"""What the end-to-end tests stand on: an X display, a scratch home with its own
session bus and a recording handler for links and files, the demo service, the
program itself (with its automation socket) and, as another real X client,
Debian's Chromium.

Every wait waits for an event or polls at a short interval under a bounded
time-out; every process started here is a direct child that dies with the test
process and is stopped again by the object that started it.
"""

from .browser import Browser
from .display import Display, Geometry, Image, hex_colour
from .elsewhere import Received, RecordingServer
from .home import ENGINE_SETTINGS, Home
from .paths import BUILD_DIR, PROGRAM, SERVICE_ORIGIN, SOURCE_DIR
from .processes import POLL, Scratch, Started, base_environment, wait_until
from .program import Automation, AutomationError, Program
from .service import Request, Service
from .testcase import ProgramTestCase

__all__ = [
    "BUILD_DIR", "Automation", "AutomationError", "Browser", "Display", "ENGINE_SETTINGS", "Geometry", "Home",
    "Image", "POLL", "PROGRAM", "Program", "ProgramTestCase", "Received", "RecordingServer", "Request",
    "SERVICE_ORIGIN", "SOURCE_DIR",
    "Scratch", "Service", "Started", "base_environment", "hex_colour", "wait_until",
]
