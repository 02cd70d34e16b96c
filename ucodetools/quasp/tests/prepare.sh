# Sourced by the golden runner in each quasp case's work directory: the
# case's two ucode listings <name>.a and <name>.b become a.u and b.u.
if [[ -f $src/$name.a ]]; then cp "$src/$name.a" a.u || return 1; fi
if [[ -f $src/$name.b ]]; then cp "$src/$name.b" b.u || return 1; fi
return 0
