/*
 * Joins a running JACK server as a client without ports; if none runs, the open fails instead of
 * starting one, and the queries then give -1 or false.
 */
#include "JackGraphWatch.h"

JackGraphWatch::JackGraphWatch()
{
    jack_status_t status;
    client_ = jack_client_open("soak-watch", JackNoStartServer, &status);
    if (!client_)
        return;
    if (jack_set_xrun_callback(client_, &JackGraphWatch::xrun, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackGraphWatch::~JackGraphWatch()
{
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

int JackGraphWatch::xrun(void* self)
{
    // Atomic because JACK calls this on its own thread while xruns() reads elsewhere.
    static_cast<JackGraphWatch*>(self)->xruns_.fetch_add(1);
    return 0;
}

float JackGraphWatch::dspLoad() const
{
    return client_ ? jack_cpu_load(client_) : -1.0f;
}

bool JackGraphWatch::hasPort(const std::string& name) const
{
    return client_ && jack_port_by_name(client_, name.c_str()) != nullptr;
}
