/* A stand-in for the ALSA sequencer, preloaded into hosts that refuse to run
   their engine without /dev/snd/seq (containers and build machines have no
   sound devices). The sequencer it offers has one client, no other clients,
   never delivers an event and swallows every event sent to it: enough for a
   host to start, load plug-ins and play audio through JACK.

   Only the calls that take the sequencer's handle are replaced; the info
   records a host fills and reads stay ALSA's own. The stand-in takes itself
   out of the environment as it loads, so the processes a plug-in starts from
   the host never get it. */

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>
#include <poll.h>

typedef struct StandInSequencer
{
    int pipe[2]; /* a read end that never becomes readable, for the host's poll */
    int nextPort;
    int nextQueue;
} StandInSequencer;

__attribute__ ((constructor)) static void leaveTheEnvironment (void)
{
    unsetenv ("LD_PRELOAD");
}

int snd_seq_open (void** handle, const char* name, int streams, int mode)
{
    (void) name;
    (void) streams;
    (void) mode;
    StandInSequencer* seq = calloc (1, sizeof (StandInSequencer));

    if (seq == NULL)
        return -ENOMEM;

    if (pipe (seq->pipe) != 0)
    {
        free (seq);
        return -errno;
    }

    *handle = seq;
    return 0;
}

int snd_seq_close (void* handle)
{
    StandInSequencer* seq = handle;
    close (seq->pipe[0]);
    close (seq->pipe[1]);
    free (seq);
    return 0;
}

int snd_seq_set_client_name (void* handle, const char* name) { (void) handle; (void) name; return 0; }
int snd_seq_client_id (void* handle) { (void) handle; return 128; }

int snd_seq_create_simple_port (void* handle, const char* name, unsigned int caps, unsigned int type)
{
    (void) name;
    (void) caps;
    (void) type;
    return ((StandInSequencer*) handle)->nextPort++;
}

int snd_seq_delete_simple_port (void* handle, int port) { (void) handle; (void) port; return 0; }

int snd_seq_alloc_queue (void* handle) { return ((StandInSequencer*) handle)->nextQueue++; }
int snd_seq_free_queue (void* handle, int q) { (void) handle; (void) q; return 0; }

int snd_seq_control_queue (void* handle, int q, int type, int value, void* ev)
{
    (void) handle; (void) q; (void) type; (void) value; (void) ev;
    return 0;
}

int snd_seq_get_queue_status (void* handle, int q, void* status) { (void) handle; (void) q; (void) status; return 0; }
int snd_seq_get_queue_tempo (void* handle, int q, void* tempo) { (void) handle; (void) q; (void) tempo; return 0; }
int snd_seq_set_queue_tempo (void* handle, int q, void* tempo) { (void) handle; (void) q; (void) tempo; return 0; }
int snd_seq_set_queue_timer (void* handle, int q, void* timer) { (void) handle; (void) q; (void) timer; return 0; }

int snd_seq_drain_output (void* handle) { (void) handle; return 0; }
int snd_seq_drop_input (void* handle) { (void) handle; return 0; }
int snd_seq_drop_output (void* handle) { (void) handle; return 0; }
int snd_seq_remove_events (void* handle, void* rmp) { (void) handle; (void) rmp; return 0; }

int snd_seq_event_output (void* handle, void* ev) { (void) handle; (void) ev; return 0; }
int snd_seq_event_output_direct (void* handle, void* ev) { (void) handle; (void) ev; return 0; }
int snd_seq_event_input (void* handle, void** ev) { (void) handle; *ev = NULL; return -EAGAIN; }
int snd_seq_event_input_pending (void* handle, int fetch) { (void) handle; (void) fetch; return 0; }

int snd_seq_poll_descriptors_count (void* handle, short events) { (void) handle; (void) events; return 1; }

int snd_seq_poll_descriptors (void* handle, struct pollfd* pfds, unsigned int space, short events)
{
    if (space < 1)
        return 0;

    pfds[0].fd = ((StandInSequencer*) handle)->pipe[0];
    pfds[0].events = events & POLLIN;
    pfds[0].revents = 0;
    return 1;
}

/* No other clients, ports or subscriptions exist. */
int snd_seq_get_any_client_info (void* handle, int client, void* info) { (void) handle; (void) client; (void) info; return -ENOENT; }
int snd_seq_get_any_port_info (void* handle, int client, int port, void* info) { (void) handle; (void) client; (void) port; (void) info; return -ENOENT; }
int snd_seq_get_port_info (void* handle, int port, void* info) { (void) handle; (void) port; (void) info; return -ENOENT; }
int snd_seq_set_port_info (void* handle, int port, void* info) { (void) handle; (void) port; (void) info; return 0; }
int snd_seq_query_next_client (void* handle, void* info) { (void) handle; (void) info; return -ENOENT; }
int snd_seq_query_next_port (void* handle, void* info) { (void) handle; (void) info; return -ENOENT; }
int snd_seq_query_port_subscribers (void* handle, void* subs) { (void) handle; (void) subs; return -ENOENT; }
int snd_seq_subscribe_port (void* handle, void* sub) { (void) handle; (void) sub; return 0; }
int snd_seq_unsubscribe_port (void* handle, void* sub) { (void) handle; (void) sub; return 0; }
