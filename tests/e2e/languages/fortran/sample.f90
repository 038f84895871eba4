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
