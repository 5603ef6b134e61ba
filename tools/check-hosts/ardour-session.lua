-- Builds an Ardour session with the plug-in on its own track COUNT times and
-- prints "route-id processor-id" for each, so the harness can open their
-- windows. Reads its arguments from the environment: CH_SESSION_DIR,
-- CH_SESSION_NAME, CH_PLUGIN_TYPE (VST3 or LV2), CH_INSTANCES.
local dir = os.getenv ("CH_SESSION_DIR")
local name = os.getenv ("CH_SESSION_NAME")
local kind = os.getenv ("CH_PLUGIN_TYPE") == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local count = tonumber (os.getenv ("CH_INSTANCES"))

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (dir, name, 48000)
assert (session, "no session")

for i = 1, count do
    local tracks = Session:new_audio_track (2, 2, nil, 1, "Voice " .. i, ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true)
    for track in tracks:iter () do
        local plugin = ARDOUR.LuaAPI.new_plugin (Session, "ZOLV Plinket", kind, "")
        assert (not plugin:isnil (), "the plug-in was not found")
        assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in was not added")
        print ("INSTANCE " .. track:to_stateful ():id ():to_s () .. " " .. plugin:to_stateful ():id ():to_s ())
    end
end

Session:save_state ("", false, false, false, false, false)
close_session ()
