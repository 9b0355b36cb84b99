# The agent's main window drawn by a plain Tcl script: the same frames, header with logo and title, the
# two rounded cards with their 50-pixel strips, the eleven status rows with their icons and the eight
# rounded buttons redrawn on every <Configure>, the same colours and fonts and the same 10 Hz pointer
# poll. What Tk itself costs for this window, without any of the agent's code.
# Usage: wish8.6 main_window.tcl LOGO.png
ttk::style theme use clam
set logo_file [lindex $argv 0]
array set c {
  bg #232430 card_bg #454650 border #737379 primary #393944 success #2ec4b6 warning #d89904
  text #ffffff text_light #9c9ca1 danger #ff6f59
}
wm title . "Photobooth Quorvel"
. configure -background $c(bg)

proc rounded_points {x1 y1 x2 y2 r} {
  set r [expr {max(0, min($r, ($x2 - $x1) / 2.0, ($y2 - $y1) / 2.0))}]
  list [expr {$x1 + $r}] $y1 [expr {$x2 - $r}] $y1 $x2 $y1 $x2 [expr {$y1 + $r}] $x2 [expr {$y2 - $r}] $x2 $y2 \
    [expr {$x2 - $r}] $y2 [expr {$x1 + $r}] $y2 $x1 $y2 $x1 [expr {$y2 - $r}] $x1 [expr {$y1 + $r}] $x1 $y1 \
    [expr {$x1 + $r}] $y1
}
proc rounded {canvas x1 y1 x2 y2 r args} {
  $canvas create polygon {*}[rounded_points $x1 $y1 $x2 $y2 $r] -smooth 1 -splinesteps 24 {*}$args
}

proc card {parent title} {
  global c
  frame $parent.card -background $c(bg)
  pack $parent.card -fill both -expand 1
  canvas $parent.card.canvas -background $c(bg) -highlightthickness 0 -borderwidth 0
  pack $parent.card.canvas -fill both -expand 1
  set body $parent.card.canvas.body
  frame $body -background $c(card_bg)
  set id [$parent.card.canvas create window 0 0 -window $body -anchor nw]
  bind $parent.card.canvas <Configure> [list card_configure $parent.card.canvas $id %w %h]
  frame $body.strip -background $c(primary) -height 50
  pack $body.strip -fill x
  pack propagate $body.strip 0
  label $body.strip.title -text $title -font {{Segoe UI} 14 bold} -background $c(primary) -foreground white
  pack $body.strip.title -pady 12 -padx 20
  frame $body.content -background $c(card_bg)
  pack $body.content -fill both -expand 1 -padx 24 -pady 24
  return $body.content
}
proc card_configure {canvas id w h} {
  global c
  $canvas itemconfigure $id -width $w -height $h
  $canvas delete card
  rounded $canvas 2 2 [expr {$w - 2}] [expr {$h - 2}] [expr {min(26, max(4, $h / 2))}] \
    -fill $c(card_bg) -outline $c(border) -width 2 -tags card
}

proc button_new {path text bg} {
  global c
  set height [expr {max(0, [font metrics {{Segoe UI} 12 bold} -linespace] + 28)}]
  canvas $path -highlightthickness 0 -borderwidth 0 -background $c(card_bg) -height $height
  bind $path <Configure> [list button_draw $path $text $bg]
}
proc button_draw {path text bg} {
  $path delete all
  set w [winfo width $path]
  set h [winfo height $path]
  set r [expr {min(22, max(4, $h / 2))}]
  rounded $path 1 1 [expr {$w - 1}] [expr {$h - 1}] $r -fill $bg -outline "" -tags btn-bg
  rounded $path 1 1 [expr {$w - 1}] [expr {$h - 1}] $r -fill "" -outline black -width 1 -tags btn-border
  $path create text [expr {$w / 2.0}] [expr {$h / 2.0}] -text $text -font {{Segoe UI} 12 bold} -fill white \
    -anchor center -tags btn-text
}

frame .main -background $c(bg)
pack .main -fill both -expand 1 -padx 20 -pady 20
frame .main.header -background $c(bg)
pack .main.header -pady {0 10} -fill x
frame .main.header.logo_title -background $c(bg)
pack .main.header.logo_title -expand 1 -anchor center
label .main.header.logo_title.title -text "| Photobooth Control Center" -font {{Segoe UI} 18} \
  -background $c(bg) -foreground $c(text)
pack .main.header.logo_title.title -side left -anchor w
if {[file exists $logo_file]} {
  image create photo logo -format png -file $logo_file
  label .main.header.logo_title.logo_label -image logo -background $c(bg)
  pack .main.header.logo_title.logo_label -side left -padx {0 10} -before .main.header.logo_title.title
}
frame .main.content -background $c(bg)
pack .main.content -fill both -expand 1

frame .main.content.left -background $c(bg)
pack .main.content.left -side left -fill both -expand 1 -padx {0 20}
set status [card .main.content.left "\U0001F4CA System Status"]
set rows {
  "\u2139\uFE0F" "Reporting Status:" "\U0001F4BB" "Photobooth Name:" "\U0001F310" "Network:"
  "\u23F1\uFE0F" "Uptime:" "\U0001F5A8\uFE0F" "Prints (since start):" "\U0001F5A8\uFE0F" "Prints (total):"
  "\U0001F4F8" "Sessions (since start):" "\U0001F4F8" "Sessions (total):" "\U0001F4E6" "Consumable Info:"
  "\U0001F552" "Last Report:" "\U0001F3F7\uFE0F" "Version:"
}
set i 0
foreach {icon name} $rows {
  set row $status.row$i
  frame $row -background $c(card_bg)
  pack $row -fill x -pady 10
  label $row.icon -text $icon -font {{Segoe UI Emoji} 16} -background $c(card_bg) -foreground $c(text_light) \
    -anchor center -width 2
  pack $row.icon -side left -padx {0 6}
  label $row.name -text $name -font {{Segoe UI} 11} -background $c(card_bg) -foreground $c(text_light)
  pack $row.name -side left
  label $row.value -text "-" -font {{Segoe UI} 11 bold} -background $c(card_bg) -foreground $c(text)
  pack $row.value -side left -padx {10 0}
  incr i
}

frame .main.content.right -background $c(bg)
pack .main.content.right -side right -fill both -expand 1 -padx {20 0}
set actions [card .main.content.right "\u26A1 Quick Access"]
foreach {key text color} [list \
    btn_photobooth_start "\U0001F4F8 Start Photobooth" $c(success) \
    btn_wifi_connect "\U0001F4F6 Wi-Fi Connection" $c(primary) \
    btn_captive_portal "\U0001F310 Wi-Fi Sign-in" $c(primary) \
    btn_internet_test "\U0001F4E1 Test Internet" $c(primary) \
    btn_remote_support "\U0001F6E0\uFE0F Remote Support" $c(warning) \
    btn_switch_language "\U0001F30D Change Language" $c(text_light) \
    btn_help_contact "\U0001F4DE Help / Contact" $c(text_light)] {
  button_new $actions.$key $text $color
  pack $actions.$key -fill x -pady 10 -padx 40
}
button_new $actions.btn_service_menu "\U0001F6E0\uFE0F Service Menu" $c(primary)
pack $actions.btn_service_menu -side bottom -fill x -pady 10 -padx 40

proc poll {} {
  winfo pointerxy .
  after 100 poll
}
after 100 poll
