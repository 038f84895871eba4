! print the squares, then stop
program squares
  implicit none
  integer :: i
  real(kind=8) :: x
  character(len=*), parameter :: msg = "it's done"
  do i = 1, 3
    x = sqrt(real(i, kind=8))
    print *, 'do not stop: ', i, x  ! end do comes next
  end do
  if (i .gt. 3 .and. x /= 0.0d0) then
    write (*, "(a)") "end program", msg
  end if
end program squares
#ifdef with_halves
module halves
  use, intrinsic :: iso_c_binding, only: c_double
  implicit none
contains
  pure elemental function half(x) result(y)
    real(c_double), value :: x
    real(c_double) :: y
    y = x / 2
  end function half
  subroutine halve_all(a) bind(c)
    real(c_double), contiguous, intent(inout) :: a(:)
    a = half(a)
  end subroutine halve_all
end module halves
#endif
print *, 'a string that goes on &
  &past the end do of its line'
print *, 'a lone quote
total = sum (values) + t%sum + sign(1, n); error = 0
if (error /= 0) error stop
integer(kind=4) :: len; n = len_trim(s, kind=8) + len
end program
