// A helper of the window tests that speaks to the X server directly, as a user's desktop would:
//   x_window_tool capture WINDOW FILE.png   what the server shows in the window, as a PNG
//   x_window_tool close WINDOW              the window manager's close request (WM_DELETE_WINDOW)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "host/common/image_io.h"

namespace {

// Reads the window's current size first, because XGetImage needs a rectangle that lies within the
// window; returns 1 if the attributes, the image or the PNG cannot be had.
int Capture(Display* display, Window window, const char* file) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return 1;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return 1;
    pc::Frame frame;
    frame.width = attributes.width;
    frame.height = attributes.height;
    const std::span<uint32_t> pixels =
        frame.pixels.BeginRgb(static_cast<size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Shifts mask and value down together until the mask's lowest bit is set, then scales
            // to 0..255. With a mask of 0xf800, a field of 16 gives 16 * 255 / 31 = 131 and a full
            // 31 gives 255; a zero mask skips the loop and yields 0 through the divisor of 1.
            const auto channel = [pixel](unsigned long mask) {
                unsigned long value = pixel & mask;
                while (mask && !(mask & 1)) {
                    mask >>= 1;
                    value >>= 1;
                }
                return static_cast<uint32_t>(value * 255 / (mask ? mask : 1));
            };
            pixels[static_cast<size_t>(y) * frame.width + x] = channel(image->red_mask) << 16 |
                                                               channel(image->green_mask) << 8 |
                                                               channel(image->blue_mask);
        }
    }
    // Every pixel has been copied into the frame by now, so the image can go before the write,
    // whose failure returns early.
    XDestroyImage(image);
    std::string error;
    if (!host::WritePng(file, frame, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Returns 0 once the request is sent; whether the window then closes is up to the program that
// owns it.
int Close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Flushes the request and waits until the server has processed it, before main closes the
    // connection.
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x_window_tool capture WINDOW FILE.png | close WINDOW\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_window_tool: no X display\n");
        return 1;
    }
    // Base 0 accepts the window's id in decimal or as 0x hexadecimal.
    const auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    const std::string command = argv[1];
    // Stays 2, as for bad usage, when the command is unknown or capture lacks its file.
    int status = 2;
    if (command == "capture" && argc == 4) status = Capture(display, window, argv[3]);
    if (command == "close") status = Close(display, window);
    XCloseDisplay(display);
    return status;
}
