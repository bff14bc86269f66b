/* Waits for a top-level window of a given process to be mapped and prints
 * the wall-clock moment (ms since the epoch) and its id. Event-driven, so
 * the measured program shares the CPU with no polling loop. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static long window_pid(Display* dpy, Window w)
{
    Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data && n == 1)
        pid = (long)*(unsigned long*)data;
    if (data) XFree(data);
    return pid;
}

static int ignore_errors(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

/* usage: mapwatch PID TIMEOUT_S — prints "MS WINDOW_ID W H" or exits 1. */
int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    long pid = atol(argv[1]);
    double deadline = now_ms() + atof(argv[2]) * 1e3;
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) return 2;
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    int fd = ConnectionNumber(dpy);
    while (now_ms() < deadline) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != MapNotify || ev.xmap.override_redirect) continue;
            double t = now_ms();
            if (pid > 0 && window_pid(dpy, ev.xmap.window) != pid) continue;
            XWindowAttributes a;
            XGetWindowAttributes(dpy, ev.xmap.window, &a);
            printf("%.3f 0x%lx %d %d\n", t, ev.xmap.window, a.width, a.height);
            return 0;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        struct timeval tv = {0, 100000};
        select(fd + 1, &set, NULL, NULL, &tv);
    }
    return 1;
}
