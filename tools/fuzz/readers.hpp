#pragma once
// The read step of each harness target (readers.cpp); true when the reader gave a record.
#include "tools/fuzz/harness.hpp"

namespace halvore::fuzz {

bool read_vtar(Input input);
bool read_mission(Input input);
bool read_lines(Input input);
bool read_wea_lists(Input input);
bool read_landmesh(Input input);
bool read_mesh_archive(Input input);
bool read_pose_keys(Input input);
bool read_cfg(Input input);
bool read_pe(Input input);
bool read_var(Input input);
bool read_scr(Input input);
bool read_bas(Input input);
bool read_sky(Input input);
bool read_research(Input input);
bool read_hall(Input input);
bool read_areal(Input input);
bool read_texm_image(Input input);
bool read_rsli(Input input);
bool read_tfnt_font(Input input);
bool read_cpt(Input input);
bool read_exp(Input input);
bool read_ndp(Input input);
bool read_fxid(Input input);
bool read_unitdef(Input input);
bool read_control(Input input);
bool read_objects(Input input);
bool read_materials(Input input);

// The ini, keys.man and .dsc texts (keys_target.cpp), with their seeds.
bool read_ini(Input input);
bool read_keys_man(Input input);
bool read_dsc(Input input);
Seeds ini_seeds();
Seeds keys_man_seeds();
Seeds dsc_seeds();

// Mission scripts run by the interpreter (script_target.cpp), with their seeds.
bool read_script(Input input);
Seeds script_seeds();

// The saved-game readers (save_target.cpp), with their seeds.
bool read_save(Input input);
Seeds save_seeds();

}  // namespace halvore::fuzz
